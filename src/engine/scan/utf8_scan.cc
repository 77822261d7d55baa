#include "engine/scan/utf8_scan.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/words/folded_key.h"
#include "engine/scan/utf8_kernel.h"

namespace kestrino {
namespace {

uint8_t class_of_category(int8_t category) {
  switch (category) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
      return kUtf8Significant | kUtf8Word;
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return kUtf8Significant;
    default:
      return 0;
  }
}

// The classes of the Basic Multilingual Plane, where nearly all text lives,
// asked of ICU once; code points above it are asked each time.
const uint8_t* bmp_classes() {
  static const std::unique_ptr<uint8_t[]> table = [] {
    std::unique_ptr<uint8_t[]> t(new uint8_t[0x10000]);
    for (uint32_t cp = 0; cp < 0x10000; ++cp) {
      if (cp < 0x80) {
        t[cp] = static_cast<uint8_t>((Is_significant(static_cast<uint8_t>(cp)) ? kUtf8Significant : 0) |
                                     (Is_word_char(static_cast<uint8_t>(cp)) ? kUtf8Word : 0));
      } else {
        t[cp] = class_of_category(u_charType(static_cast<UChar32>(cp)));
      }
    }
    return t;
  }();
  return table.get();
}

}  // namespace

const uint8_t* utf8_bmp_classes() { return bmp_classes(); }

uint8_t utf8_char_class(char32_t cp) {
  return cp < 0x10000 ? bmp_classes()[cp] : class_of_category(u_charType(static_cast<UChar32>(cp)));
}

Utf8Cutter::Utf8Cutter() : Utf8Cutter(best_scan_level()) {}

Utf8Cutter::Utf8Cutter(ScanLevel level) : kernel_(scan_kernels(level).utf8_scan) { bmp_classes(); }

// Hands over the open word, whose bytes are all in word_.
void Utf8Cutter::close_word(const Utf8WordSink* sink) {
  sink->word(sink->context, reinterpret_cast<const uint8_t*>(word_.data()), word_.size(), word_ascii_, false);
  word_.clear();
}

void Utf8Cutter::end_continued_word(void* self, const uint8_t* data, size_t len, bool ascii) {
  auto* cutter = static_cast<Utf8Cutter*>(self);
  cutter->word_.append(reinterpret_cast<const char*>(data), len);
  cutter->word_ascii_ = ascii;
  cutter->close_word(cutter->sink_);
}

// Settles the sequence that the last block left incomplete with the first
// bytes of this one; `at` is left after the bytes it took.
void Utf8Cutter::take_pending(const uint8_t* data, size_t size, size_t& at, Utf8Counts& counts,
                              const Utf8WordSink* sink) {
  while (pending_len_ > 0) {
    uint8_t joined[4];
    std::memcpy(joined, pending_, pending_len_);
    const size_t taken = std::min(4 - pending_len_, size);
    std::memcpy(joined + pending_len_, data, taken);
    char32_t cp = 0;
    const int len = utf8_decode_at(joined, pending_len_ + taken, cp);
    if (len == 0) {  // still a well-formed start: this block is too short to settle it
      std::memcpy(pending_ + pending_len_, data, size);
      pending_len_ += size;
      at = size;
      return;
    }
    ++counts.chars;
    ill_formed_ |= len < 0;
    const uint8_t cls = len > 0 ? utf8_char_class(cp) : 0;
    counts.significant += cls & kUtf8Significant;
    if (sink) {
      if (cls & kUtf8Word) {
        if (!in_word_) word_.clear();
        word_.append(reinterpret_cast<const char*>(pending_), pending_len_);
        in_word_ = true;
        word_ascii_ = false;
      } else if (in_word_) {
        close_word(sink);
        in_word_ = false;
      }
    }
    if (len > 0) {
      at = static_cast<size_t>(len) - pending_len_;
      pending_len_ = 0;
      return;
    }
    // The first byte stands alone; the others are looked at again.
    std::memmove(pending_, pending_ + 1, --pending_len_);
  }
}

void Utf8Cutter::feed(const uint8_t* data, size_t size, Utf8Counts& counts, const Utf8WordSink* sink,
                      bool entry_ends) {
  size_t i = 0;
  size_t settled = size;  // bytes of this block whose characters are known
  size_t start = 0;       // where the open word begins in this block (0 when earlier)
  if (pending_len_ > 0) {
    take_pending(data, size, i, counts, sink);
    if (pending_len_ > 0) settled = 0;  // the block only lengthened the sequence
  }
  if (pending_len_ == 0 && i < size) {
    Utf8BlockScan scan;
    scan.sink = sink;
    scan.cutter = this;
    scan.word_end = &Utf8Cutter::end_continued_word;
    scan.in_word = sink && in_word_;
    scan.word_ascii = word_ascii_;
    sink_ = sink;
    kernel_(data, i, size, scan, counts);
    settled = scan.settled;
    ill_formed_ |= scan.ill_formed;
    if (sink) {
      in_word_ = scan.in_word;
      word_ascii_ = scan.word_ascii;
      start = scan.open_start;
    }
    if (settled < size) {
      pending_len_ = size - settled;
      std::memcpy(pending_, data + settled, pending_len_);
    }
  }
  if (entry_ends) {
    if (in_word_ && sink) {
      const size_t len = settled - start;
      if (!word_.empty()) {
        word_.append(reinterpret_cast<const char*>(data) + start, len);
        close_word(sink);
      } else if (word_ascii_) {  // begun in this block, whose bytes the sink may keep pointing at
        sink->ascii_word(sink->context, data + start, len, folded_key(data + start, len));
      } else if (sink->caseless_word) {
        sink->caseless_word(sink->context, data + start, len, folded_key(data + start, len));
      } else {
        sink->word(sink->context, data + start, len, false, true);
      }
    }
    in_word_ = false;
    word_.clear();
    counts.chars += static_cast<int64_t>(pending_len_);
    ill_formed_ |= pending_len_ > 0;
    pending_len_ = 0;
    return;
  }
  if (in_word_ && sink) word_.append(reinterpret_cast<const char*>(data) + start, settled - start);
}

void Utf8Cutter::end_entry(Utf8Counts& counts, const Utf8WordSink* sink, bool whole) {
  if (in_word_ && sink && whole) close_word(sink);
  in_word_ = false;
  word_.clear();
  counts.chars += static_cast<int64_t>(pending_len_);
  ill_formed_ |= pending_len_ > 0;
  pending_len_ = 0;
}

size_t utf8_cut_point(const uint8_t* bytes, size_t from, size_t size, bool words) {
  for (size_t i = size; i > from; --i) {
    const uint8_t b = bytes[i - 1];
    if (b < 0x80 && (!words || !Is_word_char(b))) return i;
  }
  // No ASCII break at all: decode from the start, which is a character's.
  const uint8_t* bmp = bmp_classes();
  size_t best = from;
  for (size_t i = from; i < size;) {
    char32_t cp = 0;
    const int len = utf8_decode_at(bytes + i, size - i, cp);
    if (len == 0) break;
    const uint8_t cls = len > 0 ? utf8_class_in(bmp, cp) : 0;
    i += len > 0 ? static_cast<size_t>(len) : 1;
    if (!words || !(cls & kUtf8Word)) best = i;
  }
  return best;
}

}  // namespace kestrino
