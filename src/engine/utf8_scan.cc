#include "engine/utf8_scan.h"

#include <emmintrin.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/folded_key.h"

namespace kestrino {
namespace {

// Below this many ASCII bytes in a row the vector kernels cost more to
// call than they save.
constexpr size_t kVectorStretch = 16;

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

inline uint8_t class_of(const uint8_t* bmp, char32_t cp) {
  return cp < 0x10000 ? bmp[cp] : class_of_category(u_charType(static_cast<UChar32>(cp)));
}

// The well-formed sequences of the Unicode standard: the second byte's
// range depends on the first, which keeps out overlong forms, surrogates
// and values past U+10FFFF.
inline int decode(const uint8_t* p, size_t avail, char32_t& cp) {
  const uint8_t b = p[0];
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  if (b < 0xC2 || b > 0xF4) return -1;
  int len;
  uint8_t lo = 0x80, hi = 0xBF;
  char32_t v;
  if (b < 0xE0) {
    len = 2;
    v = b & 0x1F;
  } else if (b < 0xF0) {
    len = 3;
    v = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else {
    len = 4;
    v = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  }
  for (int k = 1; k < len; ++k) {
    if (static_cast<size_t>(k) >= avail) return 0;
    const uint8_t c = p[k];
    if (c < lo || c > hi) return -1;
    lo = 0x80;
    hi = 0xBF;
    v = (v << 6) | (c & 0x3F);
  }
  cp = v;
  return len;
}

// The first byte at or after `i` that is not ASCII, or `size`.
inline size_t ascii_end(const uint8_t* p, size_t i, size_t size) {
  while (i + 16 <= size) {
    const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (high != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    i += 16;
  }
  while (i < size && p[i] < 0x80) ++i;
  return i;
}

void forward_ascii_word(void* context, const uint8_t* bytes, size_t len, const FoldedKey& key) {
  const auto* sink = static_cast<const Utf8WordSink*>(context);
  sink->ascii_word(sink->context, bytes, len, key);
}

// The byte kernels start every stretch outside a word, so no word of
// theirs begins before it.
void no_word_end(void*, const uint8_t*, size_t) {}

}  // namespace

uint8_t utf8_char_class(char32_t cp) { return class_of(bmp_classes(), cp); }

int utf8_decode(const uint8_t* p, size_t avail, char32_t& cp) { return decode(p, avail, cp); }

Utf8Cutter::Utf8Cutter() : Utf8Cutter(best_scan_level()) {}

Utf8Cutter::Utf8Cutter(ScanLevel level) : kernels_(scan_kernels(level)) { bmp_classes(); }

void Utf8Cutter::close_word(const uint8_t* data, size_t start, size_t end, const Utf8WordSink* sink) {
  if (word_.empty()) {
    const size_t len = end - start;
    if (word_ascii_) {
      sink->ascii_word(sink->context, data + start, len, folded_key(data + start, len));
    } else {
      sink->word(sink->context, data + start, len, false, true);
    }
    return;
  }
  if (end > start) word_.append(reinterpret_cast<const char*>(data) + start, end - start);
  sink->word(sink->context, reinterpret_cast<const uint8_t*>(word_.data()), word_.size(), word_ascii_, false);
  word_.clear();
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
    const int len = decode(joined, pending_len_ + taken, cp);
    if (len == 0) {  // still a well-formed start: this block is too short to settle it
      std::memcpy(pending_ + pending_len_, data, size);
      pending_len_ += size;
      at = size;
      return;
    }
    ++counts.chars;
    const uint8_t cls = len > 0 ? class_of(bmp_classes(), cp) : 0;
    counts.significant += cls & kUtf8Significant;
    if (sink) {
      if (cls & kUtf8Word) {
        if (!in_word_) word_.clear();
        word_.append(reinterpret_cast<const char*>(pending_), pending_len_);
        in_word_ = true;
        word_ascii_ = false;
      } else if (in_word_) {
        close_word(data, 0, 0, sink);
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
  const uint8_t* bmp = bmp_classes();
  size_t i = 0;
  size_t settled = size;  // bytes of this block whose characters are known
  if (pending_len_ > 0) {
    take_pending(data, size, i, counts, sink);
    if (pending_len_ > 0) settled = 0;  // the block only lengthened the sequence
  }
  size_t start = 0;  // where the open word begins in this block (0 when earlier)
  const WordSink byte_sink{const_cast<Utf8WordSink*>(sink), &forward_ascii_word, &no_word_end};
  ClassCounts ascii;
  while (i < size) {
    if (data[i] < 0x80) {
      const size_t n = ascii_end(data, i, size);
      counts.chars += static_cast<int64_t>(n - i);
      if (!sink) {
        if (n - i >= kVectorStretch) {
          kernels_.count(data + i, n - i, ascii);
          i = n;
        }
        for (; i < n; ++i) {
          const uint8_t b = data[i];
          counts.significant += Is_significant(b);
          counts.lf += (b == 10);
          counts.cr += (b == 13);
        }
        continue;
      }
      if (in_word_) {  // the open word may go on in ASCII
        size_t j = i;
        while (j < n && Is_word_char(data[j])) ++j;
        counts.significant += static_cast<int64_t>(j - i);
        if (j < n) {
          close_word(data, start, j, sink);
          in_word_ = false;
        }
        i = j;
      }
      if (n - i >= kVectorStretch) {
        bool open = false;
        const size_t open_at = kernels_.count_and_cut(data + i, n - i, ascii, open, byte_sink);
        if (open) {
          in_word_ = true;
          word_ascii_ = true;
          start = i + open_at;
        }
        i = n;
        continue;
      }
      for (; i < n; ++i) {
        const uint8_t b = data[i];
        counts.significant += Is_significant(b);
        counts.lf += (b == 10);
        counts.cr += (b == 13);
        const bool word_byte = Is_word_char(b);
        if (word_byte == in_word_) continue;
        if (word_byte) {
          start = i;
          word_ascii_ = true;
        } else {
          close_word(data, start, i, sink);
        }
        in_word_ = word_byte;
      }
      continue;
    }
    char32_t cp = 0;
    int len;
    const uint8_t lead = data[i];
    // Two-byte sequences (Latin accents, Greek, Cyrillic...) are most of
    // what is not ASCII: decoded here without the general case's checks.
    if (lead >= 0xC2 && lead < 0xE0 && i + 1 < size && (data[i + 1] & 0xC0) == 0x80) {
      cp = (static_cast<char32_t>(lead & 0x1F) << 6) | (data[i + 1] & 0x3F);
      len = 2;
    } else {
      len = decode(data + i, size - i, cp);
    }
    if (len == 0) {  // cut by the end of the block: settled with the next one
      settled = i;
      pending_len_ = size - i;
      std::memcpy(pending_, data + i, pending_len_);
      break;
    }
    ++counts.chars;
    const uint8_t cls = len > 0 ? class_of(bmp, cp) : 0;
    counts.significant += cls & kUtf8Significant;
    if (sink) {
      if (cls & kUtf8Word) {
        if (!in_word_) {
          in_word_ = true;
          start = i;
        }
        word_ascii_ = false;
      } else if (in_word_) {
        close_word(data, start, i, sink);
        in_word_ = false;
      }
    }
    i += len > 0 ? static_cast<size_t>(len) : 1;
  }
  counts.significant += ascii.significant;
  counts.lf += ascii.lf;
  counts.cr += ascii.cr;
  if (entry_ends) {
    if (in_word_ && sink) close_word(data, start, settled, sink);
    in_word_ = false;
    word_.clear();
    counts.chars += static_cast<int64_t>(pending_len_);
    pending_len_ = 0;
    return;
  }
  if (in_word_ && sink) word_.append(reinterpret_cast<const char*>(data) + start, settled - start);
}

void Utf8Cutter::end_entry(Utf8Counts& counts, const Utf8WordSink* sink, bool whole) {
  if (in_word_ && sink && whole) close_word(nullptr, 0, 0, sink);
  in_word_ = false;
  word_.clear();
  counts.chars += static_cast<int64_t>(pending_len_);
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
    const int len = decode(bytes + i, size - i, cp);
    if (len == 0) break;
    const uint8_t cls = len > 0 ? class_of(bmp, cp) : 0;
    i += len > 0 ? static_cast<size_t>(len) : 1;
    if (!words || !(cls & kUtf8Word)) best = i;
  }
  return best;
}

}  // namespace kestrino
