#pragma once
// The process's current folder: the folder tree makes every folder it shows
// current, so that relative names typed afterwards start there.

#include <string>

#include "platform/status.h"

namespace kestrino {

/// Makes `folder` (bytes as the file system names them) the current folder.
Status enter_folder(const std::string& folder);

}  // namespace kestrino
