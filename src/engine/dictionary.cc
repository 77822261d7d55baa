#include "engine/dictionary.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "platform/io_error.h"
#include "platform/read_only_file.h"

namespace kestrino {
namespace {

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
                                         const std::function<void()>& after_line, bool skip_utf8_bom) {
  if (!file_exists(path)) return DictionaryStatus::missing;
  FileDescriptor file;
  const Status opened = open_regular_file(AT_FDCWD, path, file);
  if (!opened.ok()) {
    if (opened.error_number() == 0) throw IoError("Cannot read dictionary '" + path + "': " + opened.message());
    throw IoError(io_message("Cannot open dictionary", path, opened.error_number()));
  }
  constexpr size_t kBlock = 64 * 1024;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBlock]);
  LineSplitter lines(list_dico, after_line);
  bool first_block = true;
  for (;;) {
    size_t got = 0;
    const Status read = read_block(file, buffer.get(), kBlock, got);
    if (!read.ok()) throw IoError(io_message("Cannot read dictionary", path, read.error_number()));
    if (got == 0) {
      lines.finish();
      break;
    }
    size_t skip = 0;
    if (first_block && skip_utf8_bom && got >= 3 && std::memcmp(buffer.get(), "\xEF\xBB\xBF", 3) == 0) skip = 3;
    first_block = false;
    if (!lines.feed(buffer.get() + skip, got - skip)) break;
  }
  return DictionaryStatus::loaded;
}

DictionaryMatcher::DictionaryMatcher(Tlist_Mot& list_dico) : automaton_(list_dico) {}

DictionaryMatcher::~DictionaryMatcher() = default;

}  // namespace kestrino
