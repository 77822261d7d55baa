#pragma once
// The UTF-8 mode's inner loop, shared by the vector kernels and the
// portable one. Per 64 bytes a classifier gives bit masks of the ASCII
// classes and of the bytes of 128 and above; a chunk of ASCII alone costs
// what it costs the byte mode. The characters that are not ASCII are found
// with count-trailing-zeros over the high bytes and decoded one by one, so
// that text switching scripts at every word pays no branch per byte. Their
// classes turn into the same masks, and words are cut at the edges of the
// word mask, as in the byte mode.
//
// Included only by the files that are compiled for one instruction set
// each; everything here has internal linkage (see byte_scan_masks.h).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/scan/byte_scan_masks.h"
#include "engine/words/folded_key.h"
#include "engine/scan/utf8_kernel.h"

namespace kestrino {
namespace {

inline uint64_t low_bits(size_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// One past the highest set bit of `m` (not zero), counted from `base`.
inline size_t one_past_top(uint64_t m, size_t base) {
  return base + 64 - static_cast<size_t>(__builtin_clzll(m));
}

template <class Classifier, bool kWords>
void utf8_scan_masks(const uint8_t* data, size_t from, size_t size, Utf8BlockScan& scan,
                     Utf8Counts& counts) {
  const uint8_t* const bmp = utf8_bmp_classes();
  int64_t chars = 0, significant = 0, lf = 0, cr = 0;
  // The bytes at the start of the next chunk that end a character begun in
  // this one, and those of them that belong to a word character.
  uint64_t spill = 0, spill_word = 0;
  bool inside = scan.in_word;
  bool continuing = scan.in_word;  // the open word began before this block
  size_t start = 0;
  uint64_t carry = scan.in_word ? 1 : 0;
  // One past the last byte of 128 or above met so far; a word holds
  // non-ASCII when that byte lies after its start. A word continued from an
  // earlier block (start 0) that holds non-ASCII already is marked so by a
  // high byte at 0.
  size_t last_high = scan.in_word && !scan.word_ascii ? 1 : 0;
  size_t settled = size;
  bool ill_formed = false;

  // `ascii`: the word ending at `at` holds no byte of 128 or above.
  const auto end_word = [&](size_t at, bool ascii) {
    if (continuing) {
      continuing = false;
      scan.word_end(scan.cutter, data, at, ascii);
      return;
    }
    const size_t len = at - start;
    // The same key serves both: a word holding non-ASCII is first looked
    // up by its spelling, whose hash is this key's.
    const FoldedKey key = folded_key_in(data, start, len, size);
    if (ascii) {
      scan.sink->ascii_word(scan.sink->context, data + start, len, key);
    } else if (scan.sink->caseless_word) {
      scan.sink->caseless_word(scan.sink->context, data + start, len, key);
    } else {
      scan.sink->word(scan.sink->context, data + start, len, false, true);
    }
  };

  // Without words, a chunk whose characters of 128 and above are all
  // two-byte sequences (Latin accents, Greek, Cyrillic...) settles its
  // first two of them without a branch and only loops for a third, which
  // spares the loop below its mispredicted exits. With words it is not
  // worth its instructions: the words' own branches dominate there.
  // False, and nothing counted, for any other chunk.
  const auto settle_two_byte_chunk = [&](const uint8_t* p, uint64_t todo) {
    const LeadMasks lead_masks = Classifier::leads(p);
    uint64_t leads = todo & lead_masks.two_byte;
    // Each lead followed by a continuation byte, every byte of 128 and
    // above one of those two, and no sequence running into the next chunk.
    const uint64_t seconds = leads << 1;
    if ((todo ^ (leads | seconds)) != 0 || (seconds & lead_masks.upper) != 0 || (leads >> 63) != 0) return false;
    const auto take = [&] {
      const uint64_t present = leads != 0 ? 1 : 0;
      // With no lead left, a harmless read of bytes 62 and 63, counted for nothing.
      const unsigned pos = static_cast<unsigned>(__builtin_ctzll(leads | (uint64_t{1} << 62)));
      const char32_t cp = (static_cast<char32_t>(p[pos] & 0x1F) << 6) | (p[pos + 1] & 0x3F);
      const uint8_t cls = bmp[cp] & static_cast<uint8_t>(0 - present);
      chars += static_cast<int64_t>(present);
      significant += cls & kUtf8Significant;
      leads &= leads - 1;
    };
    take();
    take();
    while (leads != 0) take();
    return true;
  };

  alignas(64) uint8_t tail[64];
  for (size_t base = from; base < size; base += 64) {
    size_t valid = size - base < 64 ? size - base : 64;
    const uint8_t* chunk = data + base;
    if (valid < 64) {
      // Zero bytes are in no class and below 128: the padding adds nothing.
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, data + base, valid);
      chunk = tail;
    }
    const BlockMasks m = Classifier::classify(chunk);
    uint64_t high = m.high;
    uint64_t word = m.word & ~high;
    significant += __builtin_popcountll(m.significant & ~high);
    lf += __builtin_popcountll(m.lf);
    cr += __builtin_popcountll(m.cr);
    chars += static_cast<int64_t>(valid) - __builtin_popcountll(high);
    bool cut = false;
    uint64_t todo = high & ~spill;
    if (kWords) word |= spill_word;
    spill = spill_word = 0;
    if (!kWords && settle_two_byte_chunk(chunk, todo)) todo = 0;
    // Text in a Latin script has a character of 128 or above in most
    // chunks, a different one each time: the loop avoids branches on what
    // it decodes, which would mostly be guessed wrong.
    while (todo != 0) {
      const size_t pos = static_cast<size_t>(__builtin_ctzll(todo));
      const size_t at = base + pos;
      char32_t cp = 0;
      const int len = utf8_decode_at(data + at, size - at, cp);
      if (__builtin_expect(len == 0, 0)) {  // cut by the end of the block: settled with the next one
        settled = at;
        valid = pos;
        high &= low_bits(pos);
        cut = true;
        break;
      }
      const unsigned n = len > 0 ? static_cast<unsigned>(len) : 1;
      ill_formed |= len < 0;
      const uint8_t cls = utf8_class_in(bmp, len > 0 ? cp : 0x80);  // U+0080 is in no class
      ++chars;
      significant += cls & kUtf8Significant;
      const uint64_t bytes = (uint64_t{1} << n) - 1;
      todo &= ~(bytes << pos);
      // The bytes past this chunk: shifted in two steps, as pos may be 0.
      spill = (bytes >> (63 - pos)) >> 1;
      if (kWords) {
        const uint64_t in_word = uint64_t{0} - ((cls >> 1) & 1);  // kUtf8Word is bit 1
        word |= (bytes << pos) & in_word;
        spill_word = spill & in_word;
      }
    }
    if (kWords) {
      uint64_t edges = word ^ ((word << 1) | carry);
      edges &= low_bits(valid);
      carry = word >> 63;
      // The ends of the words that hold a byte of 128 or above, for all the
      // words of the chunk at once: adding a run's high bytes to the run
      // carries past its last byte, onto its end. The word open at the
      // chunk's start adds a carry at byte 0 when it holds one already.
      const uint64_t open_high = static_cast<uint64_t>(inside) & static_cast<uint64_t>(last_high > start);
      const uint64_t high_ends = (word + ((word & high) | open_high)) & ~word;
      while (edges != 0) {
        const size_t pos = static_cast<size_t>(__builtin_ctzll(edges));
        const size_t at = base + pos;
        edges &= edges - 1;
        if (inside) {
          end_word(at, ((high_ends >> pos) & 1) == 0);
        } else {
          start = at;
        }
        inside = !inside;
      }
    }
    // Without a branch: in Latin text about half the chunks have no such byte.
    const size_t keep_last = size_t{0} - static_cast<size_t>(high == 0);
    last_high = (one_past_top(high | 1, base) & ~keep_last) | (last_high & keep_last);
    if (cut) break;
  }
  counts.chars += chars;
  counts.significant += significant;
  counts.lf += lf;
  counts.cr += cr;
  scan.settled = settled;
  scan.ill_formed = ill_formed;
  if (kWords) {
    scan.in_word = inside;
    scan.word_ascii = !inside || last_high <= start;
    scan.open_start = inside && !continuing ? start : 0;
  }
}

template <class Classifier>
void utf8_scan_with(const uint8_t* data, size_t from, size_t size, Utf8BlockScan& scan, Utf8Counts& counts) {
  if (scan.sink) {
    utf8_scan_masks<Classifier, true>(data, from, size, scan, counts);
  } else {
    utf8_scan_masks<Classifier, false>(data, from, size, scan, counts);
  }
}

}  // namespace
}  // namespace kestrino
