#include "engine/dictionary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/io_error.h"

namespace kestrino {
namespace {

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Splits bytes into dictionary lines, keeping the state of a line across blocks.
class LineSplitter {
 public:
  LineSplitter(Tlist_Mot& list, const std::function<void()>& after_line)
      : list_(list), after_line_(after_line) {}

  /// Returns false once a Ctrl-Z ended the file.
  bool feed(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      const uint8_t b = data[i];
      if (b == 26) {
        finish();
        return false;
      }
      if (b == 10) {
        end_line();
        continue;
      }
      line_open_ = true;
      // A CR is never part of a word: before a LF it belongs to the line end,
      // anywhere else it is dropped.
      if (b != 13) line_.push_back(static_cast<char>(b));
    }
    return true;
  }

  /// Ends the last line, which needs no line end.
  void finish() {
    if (line_open_) end_line();
  }

 private:
  void end_line() {
    if (!line_.empty()) list_.Add_mot(line_);
    line_.clear();
    line_open_ = false;
    if (after_line_) after_line_();
  }

  Tlist_Mot& list_;
  const std::function<void()>& after_line_;
  std::string line_;
  bool line_open_ = false;  // a byte of the current line was read, even a dropped CR
};

}  // namespace

DictionaryStatus Lecture_du_dictionnaire(const std::string& path, Tlist_Mot& list_dico,
                                         const std::function<void()>& after_line) {
  if (!file_exists(path)) return DictionaryStatus::missing;
  FdCloser file{::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) throw IoError(io_message("Cannot open dictionary", path, errno));
  struct stat st;
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    throw IoError("Cannot read dictionary '" + path + "': not a regular file");
  }
  constexpr size_t kBlock = 64 * 1024;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBlock]);
  LineSplitter lines(list_dico, after_line);
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer.get(), kBlock);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw IoError(io_message("Cannot read dictionary", path, errno));
    }
    if (got == 0) {
      lines.finish();
      break;
    }
    if (!lines.feed(buffer.get(), static_cast<size_t>(got))) break;
  }
  return DictionaryStatus::loaded;
}

DictionaryMatcher::DictionaryMatcher(Tlist_Mot& list_dico) : automaton_(list_dico) {}

DictionaryMatcher::~DictionaryMatcher() = default;

}  // namespace kestrino
