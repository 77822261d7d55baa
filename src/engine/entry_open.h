#pragma once
// Opens the entries of a run: only regular files, symbolic links followed,
// relative to the folder searched; and counts one entry whole.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/run_counters.h"
#include "engine/text_mode.h"
#include "engine/word_tally.h"
#include "platform/read_only_file.h"

namespace kestrino {

class DictionaryMatcher;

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

/// Opens the entry `name` of the open folder `folder_fd` (AT_FDCWD: a path)
/// as Count_ce_fichier does: only a regular file, symbolic links followed.
OpenedEntry open_entry(int folder_fd, const std::string& name);

/// Called after every block read, with the bytes of this entry read so far.
using BlockProgress = std::function<void(uint64_t entry_bytes)>;

/// Reads the file at `path` in large blocks and counts it into `counters`.
/// Only regular files (symlinks to them followed) are read; any other kind is
/// reported unreadable without being opened. A read error keeps the counts
/// made so far. Never throws for file problems. Does not touch file_count.
EntryOutcome Count_ce_fichier(const std::string& path, RunCounters& counters, Tlist_Mot* list_mots,
                              DictionaryMatcher* dico, const BlockProgress& progress,
                              TextMode mode = TextMode::windows_1252);

/// The same for the entry `name` of the open folder `folder_fd`, opened
/// relative to it, so that the entry read is the one listed there even when
/// the current folder changes or the folder's path is renamed meanwhile.
EntryOutcome Count_ce_fichier(int folder_fd, const std::string& name, RunCounters& counters,
                              Tlist_Mot* list_mots, DictionaryMatcher* dico, const BlockProgress& progress,
                              TextMode mode = TextMode::windows_1252);

/// Size of the blocks Count_ce_fichier reads.
inline constexpr size_t kReadBlockSize = 256 * 1024;

}  // namespace kestrino
