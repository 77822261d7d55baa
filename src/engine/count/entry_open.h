#pragma once
// Opens the entries of a run: only regular files, symbolic links followed,
// relative to the folder searched.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/read_only_file.h"

namespace kestrino {

/// What became of one entry.
struct EntryOutcome {
  bool readable = true;  ///< false: not a regular file, or open/read failed
  std::string reason;    ///< why, when not readable (for stderr and JSON)
};

/// The first bytes of an open entry, read before its count on another
/// thread (see OrderedOpen), with what the reads that took them ended on.
struct ReadAheadBytes {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;     ///< bytes read
  size_t taken = 0;    ///< bytes handed to the counter so far
  bool at_end = false; ///< a read gave the end of the file after them
  Status failure;      ///< not ok: the read after them failed so
};

/// An entry counted whole on the thread that opened it (see Counter).
struct CountedAhead;

/// An entry opened for counting: `file` is open, or `outcome` tells why the
/// entry cannot be read.
struct OpenedEntry {
  FileDescriptor file;
  EntryOutcome outcome;
  uint64_t size = 0;  ///< the file's size when opened
  FileId id = {};     ///< the file opened, known after it is closed too
  /// Null, or the bytes read from the file's start already: its reads go on
  /// after them (see read_entry_block(OpenedEntry&, ...)). A file read
  /// ahead to its end is closed then, and `file` is left closed.
  std::unique_ptr<ReadAheadBytes> ahead = nullptr;
  /// Null, or the entry counted already, whole, from the bytes read ahead.
  std::shared_ptr<CountedAhead> counted = nullptr;
  /// Memory `counted` holds, for the bound on what is held ahead.
  size_t counted_bytes = 0;

  /// The entry opened: its bytes are read through read_entry_block().
  bool is_open() const { return file.is_open() || ahead != nullptr || counted != nullptr; }
};

/// Opens the entry `name` of the open folder `folder_fd` (AT_FDCWD: a path):
/// only a regular file, symbolic links followed; any other kind is reported
/// unreadable without being opened. Opening relative to the folder keeps
/// the entry read the one listed there even when the current folder
/// changes or the folder's path is renamed meanwhile.
OpenedEntry open_entry(int folder_fd, const std::string& name);
/// The same for an entry a folder's listing gave; `listed_regular`: as a
/// regular file (see open_regular_file()).
OpenedEntry open_listed_entry(int folder_fd, const std::string& name, bool listed_regular);

}  // namespace kestrino
