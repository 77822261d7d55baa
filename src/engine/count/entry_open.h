#pragma once
// Opens the entries of a run: only regular files, symbolic links followed,
// relative to the folder searched.

#include <cstdint>
#include <string>

#include "platform/read_only_file.h"

namespace kestrino {

/// What became of one entry.
struct EntryOutcome {
  bool readable = true;  ///< false: not a regular file, or open/read failed
  std::string reason;    ///< why, when not readable (for stderr and JSON)
};

/// An entry opened for counting: `file` is open, or `outcome` tells why the
/// entry cannot be read.
struct OpenedEntry {
  FileDescriptor file;
  EntryOutcome outcome;
  uint64_t size = 0;  ///< the file's size when opened
};

/// Opens the entry `name` of the open folder `folder_fd` (AT_FDCWD: a path):
/// only a regular file, symbolic links followed; any other kind is reported
/// unreadable without being opened. Opening relative to the folder keeps
/// the entry read the one listed there even when the current folder
/// changes or the folder's path is renamed meanwhile.
OpenedEntry open_entry(int folder_fd, const std::string& name);

}  // namespace kestrino
