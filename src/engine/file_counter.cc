/*
 * Counts the bytes of one file block by block: ByteCounter hands each block to the dictionary
 * matcher when there is one, tallies byte classes into the run counters and, when a word list is
 * kept, gathers the words the scan kernels cut. Words lying wholly inside a block are queued and
 * added in batches; a word that runs past a block's end is copied into word_ and finished by
 * end_open_word. open_entry_file and Count_ce_fichier open a regular file by path and feed its
 * reads to a ByteCounter.
 */
#include "engine/file_counter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/dictionary.h"

namespace kestrino {

ByteCounter::ByteCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico)
    : ByteCounter(counters, words, dico, best_scan_level()) {}

ByteCounter::ByteCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico,
                         ScanLevel level)
    : counters_(counters),
      words_(words),
      dico_(dico),
      kernels_(scan_kernels(level)),
      sink_{this, &ByteCounter::take_word, &ByteCounter::end_open_word} {}

void ByteCounter::feed(const uint8_t* data, size_t size) {
  if (dico_) dico_->feed(data, size);
  ClassCounts counts;
  if (words_) {
    // The returned offset is where a word still open at the block's end begins; in_word_ says
    // whether there is one.
    const size_t open_word = kernels_.count_and_cut(data, size, counts, in_word_, sink_);
    flush_words();  // they point into this block
    if (in_word_) word_.append(reinterpret_cast<const char*>(data) + open_word, size - open_word);
  } else {
    kernels_.count(data, size, counts);
  }
  counters_.num_car += static_cast<int64_t>(size);
  counters_.car_significatif += counts.significant;
  counters_.num_LF += counts.lf;
  counters_.num_CR += counts.cr;
}

void ByteCounter::flush_words() {
  for (size_t i = 0; i < pending_count_; ++i) {
    const PendingWord& w = pending_[i];
    words_->Add_mot(std::string_view(reinterpret_cast<const char*>(w.bytes), w.len), w.key);
  }
  counters_.nb_mot += static_cast<int64_t>(pending_count_);
  pending_count_ = 0;
}

void ByteCounter::take_word(void* self, const uint8_t* bytes, size_t len, const FoldedKey& key) {
  auto* counter = static_cast<ByteCounter*>(self);
  counter->words_->prefetch(key);
  // Queued words point into the current block, so feed empties the queue before it returns, and a
  // full queue is emptied at once, which bounds pending_. The prefetch lets the list's slot arrive
  // while later words are cut.
  counter->pending_[counter->pending_count_++] = PendingWord{bytes, len, key};
  if (counter->pending_count_ == kPendingWords) counter->flush_words();
}

void ByteCounter::end_open_word(void* self, const uint8_t* bytes, size_t len) {
  auto* counter = static_cast<ByteCounter*>(self);
  counter->flush_words();  // keep the order of first appearance
  // `bytes` is the word's part in this block; word_ already holds its parts from earlier blocks.
  counter->word_.append(reinterpret_cast<const char*>(bytes), len);
  ++counter->counters_.nb_mot;
  counter->words_->Add_mot(counter->word_);
  counter->word_.clear();
}

namespace {

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

EntryOutcome unreadable(std::string why) { return EntryOutcome{false, std::move(why)}; }

}  // namespace

OpenedEntry open_entry_file(const std::string& path) {
  // Look before opening: opening a FIFO or a device can block or act.
  struct stat st;
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (::stat(path.c_str(), &st) != 0) return {-1, unreadable(std::strerror(errno))};
  if (S_ISDIR(st.st_mode)) return {-1, unreadable(std::strerror(EISDIR))};
  if (!S_ISREG(st.st_mode)) return {-1, unreadable("not a regular file")};

  // O_NONBLOCK: should the entry have been swapped for a FIFO since, open
  // must not hang; fstat below then refuses it.
  FdCloser file{::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return {-1, unreadable(std::strerror(errno))};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return {-1, unreadable("not a regular file")};
  ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // The descriptor goes to the caller: setting -1 keeps FdCloser from closing it.
  const int fd = file.fd;
  file.fd = -1;
  return {fd, {}};
}

EntryOutcome Count_ce_fichier(const std::string& path, RunCounters& counters, Tlist_Mot* list_mots,
                              DictionaryMatcher* dico, const BlockProgress& progress) {
  const OpenedEntry opened = open_entry_file(path);
  if (opened.fd < 0) return opened.outcome;
  FdCloser file{opened.fd};

  thread_local std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadBlockSize]);
  ByteCounter counter(counters, list_mots, dico);
  uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer.get(), kReadBlockSize);
    if (got < 0) {
      // A read cut by a signal is retried; any other error returns its reason, and what was fed so
      // far stays in `counters`.
      if (errno == EINTR) continue;
      return unreadable(std::strerror(errno));
    }
    counter.feed(buffer.get(), static_cast<size_t>(got));
    total += static_cast<uint64_t>(got);
    if (progress) progress(total);
    // A zero-byte read is the end of the file; it is still fed and reported before the loop stops.
    if (got == 0) break;
  }
  return {};
}

}  // namespace kestrino
