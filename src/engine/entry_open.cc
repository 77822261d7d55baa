/*
 * Opens one entry relative to a folder descriptor and counts it block by block: open_entry gives
 * either an open descriptor or the reason it failed, and Count_ce_fichier streams the entry's
 * blocks through a ByteCounter until a read returns no bytes.
 */
#include "engine/entry_open.h"

#include <fcntl.h>

#include <memory>

#include "engine/byte_counter.h"
#include "engine/entry_read.h"
#include "platform/read_only_file.h"

namespace kestrino {

OpenedEntry open_entry(int folder_fd, const std::string& name) {
  OpenedEntry opened;
  // On failure the outcome carries the status message and `file` stays closed, which is how the
  // caller tells the two cases apart.
  if (const Status status = open_regular_file(folder_fd, name, opened.file, opened.size); !status.ok()) {
    opened.outcome = EntryOutcome{false, status.message()};
    return opened;
  }
  ::posix_fadvise(opened.file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return opened;
}

EntryOutcome Count_ce_fichier(int folder_fd, const std::string& name, RunCounters& counters,
                              Tlist_Mot* list_mots, DictionaryMatcher* dico, const BlockProgress& progress,
                              TextMode mode) {
  OpenedEntry opened = open_entry(folder_fd, name);
  if (!opened.file.is_open()) return opened.outcome;
  const FileDescriptor file = std::move(opened.file);

  // One buffer per thread, made on its first call and reused for every later entry that thread
  // counts.
  thread_local std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadBlockSize]);
  ByteCounter counter(counters, list_mots, dico, mode);
  uint64_t total = 0;
  for (;;) {
    size_t got = 0;
    // The counter is ended with false and the read's message returned; what was fed before stays
    // counted.
    if (const Status read = read_entry_block(file, buffer.get(), kReadBlockSize, got); !read.ok()) {
      counter.end_entry(false);
      return EntryOutcome{false, read.message()};
    }
    counter.feed(buffer.get(), got);
    // A zero-byte read marks the end: that empty block is still fed, the counter finishes, and
    // progress gets the final total before the loop stops.
    if (got == 0) counter.finish();
    total += got;
    if (progress) progress(total);
    if (got == 0) break;
  }
  return {};
}

EntryOutcome Count_ce_fichier(const std::string& path, RunCounters& counters, Tlist_Mot* list_mots,
                              DictionaryMatcher* dico, const BlockProgress& progress, TextMode mode) {
  return Count_ce_fichier(AT_FDCWD, path, counters, list_mots, dico, progress, mode);
}

}  // namespace kestrino
