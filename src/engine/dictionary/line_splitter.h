#pragma once
// The rules that cut a dictionary file into lines. A line ends at LF or at
// CR LF; any other CR is dropped; Ctrl-Z ends the file; the last line
// needs no line end; an empty line is skipped; a line equal byte for byte
// to an earlier one adds nothing.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/huge_pages.h"
#include "engine/base/text_constants.h"
#include "engine/dictionary/dictionary_list.h"
#include "engine/scan/mask_cursor.h"
#include "engine/base/simd.h"

namespace kestrino {

struct DictionaryOptions {
  /// Leaves out a UTF-8 byte-order mark (EF BB BF) at the very start of the
  /// file, which a text in that encoding may begin with but no line means.
  bool skip_utf8_bom = false;
  /// Runs after each block of the file is read, however long the line it
  /// lies in: where the reader of a huge line without line ends hears a
  /// stop. When not set, nothing runs.
  std::function<void()> after_block;
  /// Files up to this many bytes are read whole, their lines listed where
  /// they lie; larger ones by blocks, so that memory stays flat.
  uint64_t whole_up_to = uint64_t{64} << 20;
};

namespace line_splitting {

// Line ends, found by masks: most lines are far shorter than a call to
// memchr is worth.
struct LineEnd {
  static uint64_t mask64(const uint8_t* p) { return simd::equal_mask64(p, '\n'); }
  static bool is(uint8_t b) { return b == '\n'; }
};

}  // namespace line_splitting

/// Cuts the bytes of a dictionary file into lines by the rules above and
/// lists them, keeping the state of a line from one block to the next.
class LineSplitter {
 public:
  LineSplitter(DictionaryList& list, const std::function<void()>& after_line, bool skip_bom,
               const std::function<void(size_t)>* after_lines = nullptr)
      : list_(list), after_line_(after_line), after_lines_(after_lines), bom_matched_(skip_bom ? 0 : kNoBom) {
    batch_.reserve(kBatch);
  }

  /// Returns false once a Ctrl-Z ended the file.
  bool feed(const uint8_t* data, size_t size) {
    size_t i = 0;
    if (bom_matched_ != kNoBom) i = skip_bom(data, size);
    if (std::memchr(data + i, '\r', size - i) == nullptr && std::memchr(data + i, kCtrlZ, size - i) == nullptr) {
      take_plain(data + i, size - i);
      return true;
    }
    for (; i < size; ++i) {
      if (!take(data[i])) return false;
    }
    return true;
  }

  /// Ends the last line, which needs no line end.
  void finish() {
    give_back_bom();
    if (line_open_) end_line();
  }

 private:
  static constexpr size_t kNoBom = sizeof kUtf8Bom + 1;

  // Takes the mark's bytes while they come; once the file is seen to begin
  // otherwise, what was taken belongs to the first line after all.
  size_t skip_bom(const uint8_t* data, size_t size) {
    size_t i = 0;
    while (i < size && bom_matched_ < sizeof kUtf8Bom && data[i] == kUtf8Bom[bom_matched_]) {
      ++bom_matched_;
      ++i;
    }
    if (bom_matched_ == sizeof kUtf8Bom) {
      bom_matched_ = kNoBom;
    } else if (i < size) {
      give_back_bom();
    }
    return i;
  }

  void give_back_bom() {
    if (bom_matched_ == kNoBom) return;
    const size_t taken = bom_matched_;
    bom_matched_ = kNoBom;
    for (size_t k = 0; k < taken; ++k) take(kUtf8Bom[k]);
  }

  bool take(uint8_t b) {
    if (b == kCtrlZ) {
      finish();
      return false;
    }
    if (b == '\n') {
      end_line();
      return true;
    }
    line_open_ = true;
    // A CR is never part of a line: before a LF it belongs to the line end,
    // anywhere else it is dropped.
    if (b != '\r') line_.push_back(static_cast<char>(b));
    return true;
  }

  // A block with neither CR nor Ctrl-Z, as take() would read it byte by
  // byte: a line that lies whole in the block is listed where it stands,
  // together with its neighbours.
  void take_plain(const uint8_t* data, size_t size) {
    MaskCursor<line_splitting::LineEnd> line_ends(line_splitting::LineEnd{}, data, size);
    block_end_ = reinterpret_cast<const char*>(data + size);
    const char* p = reinterpret_cast<const char*>(data);
    const char* const end = p + size;
    while (p < end) {
      const char* lf = reinterpret_cast<const char*>(line_ends.next(reinterpret_cast<const uint8_t*>(p), true));
      if (lf == end) {
        flush();
        line_.append(p, end);
        line_open_ = true;
        return;
      }
      if (line_.empty()) {
        if (lf > p) batch_.emplace_back(p, static_cast<size_t>(lf - p));
        line_open_ = false;
        ++calls_due_;
        if (batch_.size() == kBatch) flush();
      } else {
        flush();
        line_.append(p, lf);
        end_line();
      }
      p = lf + 1;
    }
    flush();
  }

  void flush() {
    list_.add_lines(batch_.data(), batch_.size(), block_end_);
    batch_.clear();
    lines_read(calls_due_);
    calls_due_ = 0;
  }

  void end_line() {
    if (!line_.empty()) list_.add_line(line_);
    line_.clear();
    line_open_ = false;
    lines_read(1);
  }

  void lines_read(size_t n) {
    if (after_line_) {
      for (size_t k = 0; k < n; ++k) after_line_();
    }
    if (after_lines_ && n != 0) (*after_lines_)(n);
  }

  DictionaryList& list_;
  const std::function<void()>& after_line_;
  const std::function<void(size_t)>* after_lines_;  // when not null, after some lines, with how many
  static constexpr size_t kBatch = 1024;
  std::string line_;
  std::vector<std::string_view> batch_;  // whole lines of the block, not yet listed
  const char* block_end_ = nullptr;      // how far the block that holds them may be read
  size_t calls_due_ = 0;                 // lines read whose after_line_ is still to run
  bool line_open_ = false;  // a byte of the current line was read, even a dropped CR
  size_t bom_matched_;      // leading bytes of the mark seen so far; kNoBom once decided
};


/// Lists the lines of a dictionary file read whole into `list`, as the
/// splitter would list them block after block. An empty list keeps its
/// lines' bytes in the file's own room. `after_line` runs after each line;
/// `after_lines(n)`, when given, after every few lines, `n` of them.
void list_whole_file(ByteBuffer&& bytes, DictionaryList& list, const std::function<void()>& after_line,
                     const DictionaryOptions& options, const std::function<void(size_t)>& after_lines = {});

/// Makes room once for the rest of a file of `file_size` bytes, from what
/// its first `first` bytes listed: `listed_before` entries were listed
/// before them.
void reserve_for_rest(DictionaryList& list, size_t listed_before, uint64_t first, uint64_t file_size);

}  // namespace kestrino
