#pragma once
// The settings of the window live in a folder of the program's own in the
// user's configuration folder. Earlier versions kept their files straight
// in the configuration folder: they move to the new one at the first start.

#include "platform/status.h"

namespace kestrino {

/// Moves the mask history and the window's own settings from the old place
/// into the settings folder, each once: a file already in the folder is
/// kept and the old one left alone. Called at start, before any is read.
/// The first failure is returned; the other files are moved all the same.
Status Move_settings_to_their_folder();

}  // namespace kestrino
