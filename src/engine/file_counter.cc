#include "engine/file_counter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/byte_classes.h"
#include "engine/dictionary.h"

namespace kestrino {

ByteCounter::ByteCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico)
    : counters_(counters), words_(words), dico_(dico) {}

void ByteCounter::feed(const uint8_t* data, size_t size) {
  if (dico_) dico_->feed(data, size);
  int64_t significant = 0, lf = 0, cr = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    significant += Is_significant(b);
    lf += (b == 10);
    cr += (b == 13);
  }
  counters_.num_car += static_cast<int64_t>(size);
  counters_.car_significatif += significant;
  counters_.num_LF += lf;
  counters_.num_CR += cr;
  if (words_) cut_words(data, size);
}

void ByteCounter::cut_words(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (Is_word_char(b)) {
      if (!in_word_) word_.clear();
      in_word_ = true;
      word_.push_back(static_cast<char>(b));
    } else if (in_word_) {
      in_word_ = false;
      ++counters_.nb_mot;
      words_->Add_mot(word_);
    }
  }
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

EntryOutcome Count_ce_fichier(const std::string& path, RunCounters& counters, Tlist_Mot* list_mots,
                              DictionaryMatcher* dico, const BlockProgress& progress) {
  // Look before opening: opening a FIFO or a device can block or act.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return unreadable(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return unreadable(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return unreadable("not a regular file");

  // O_NONBLOCK: should the entry have been swapped for a FIFO since, open
  // must not hang; fstat below then refuses it.
  FdCloser file{::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return unreadable(std::strerror(errno));
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return unreadable("not a regular file");
  ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  thread_local std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadBlockSize]);
  ByteCounter counter(counters, list_mots, dico);
  uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer.get(), kReadBlockSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      return unreadable(std::strerror(errno));
    }
    counter.feed(buffer.get(), static_cast<size_t>(got));
    total += static_cast<uint64_t>(got);
    if (progress) progress(total);
    if (got == 0) break;
  }
  return {};
}

}  // namespace kestrino
