#pragma once
// What the UTF-8 counter and its inner loops (utf8_scan_masks.h, built once
// per instruction set like the byte mode's) tell each other about a block.

#include <cstddef>
#include <cstdint>

#include "engine/scan/byte_scan.h"
#include "engine/scan/utf8_scan.h"

namespace kestrino {

struct Utf8BlockScan {
  /// Null when no word is cut.
  const Utf8WordSink* sink = nullptr;
  /// Called for a word begun in an earlier block that the block's first
  /// `len` bytes end; `ascii`: the whole word is ASCII.
  void* cutter = nullptr;
  void (*word_end)(void* cutter, const uint8_t* data, size_t len, bool ascii) = nullptr;

  /// In: whether the character before the scan's start is a word character,
  /// and whether the word it belongs to is ASCII so far. Out: the same of
  /// the last settled character.
  bool in_word = false;
  bool word_ascii = true;
  /// Out: where the open word begins in the block (0 when it began before).
  size_t open_start = 0;
  /// Out: the bytes of the block whose characters are known; the rest is
  /// the start of a sequence that the next block completes.
  size_t settled = 0;
  /// Out: a byte of the block belongs to no well-formed sequence.
  bool ill_formed = false;
};

// A Utf8ScanKernel counts the characters of data[from, size) and cuts its
// words; `from` must be where a character starts.

/// The class bits of every code point of the Basic Multilingual Plane.
const uint8_t* utf8_bmp_classes();

/// Decodes the sequence at `p` with `avail` bytes readable. Returns its
/// length (1 to 4) with `cp` set when well-formed; -1 when the byte at `p`
/// is ill-formed on its own; 0 when the bytes so far are a well-formed
/// start that needs more than `avail`. Static: the kernels built for wider
/// instruction sets inline their own copy.
static inline int utf8_decode_at(const uint8_t* p, size_t avail, char32_t& cp) {
  const uint8_t b = p[0];
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  // Two-byte sequences (Latin accents, Greek, Cyrillic...) are most of
  // what is not ASCII: decoded without the general case's checks.
  if (b >= 0xC2 && b < 0xE0 && avail >= 2 && (p[1] & 0xC0) == 0x80) {
    cp = (static_cast<char32_t>(b & 0x1F) << 6) | (p[1] & 0x3F);
    return 2;
  }
  // The well-formed sequences of the Unicode standard: the second byte's
  // range depends on the first, which keeps out overlong forms, surrogates
  // and values past U+10FFFF.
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

/// The class bits of `cp`, a scalar value, with `bmp` = utf8_bmp_classes().
static inline uint8_t utf8_class_in(const uint8_t* bmp, char32_t cp) {
  return cp < 0x10000 ? bmp[cp] : utf8_char_class(cp);
}

}  // namespace kestrino
