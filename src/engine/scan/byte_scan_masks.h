#pragma once
// The loop shared by the vector kernels: per 64 bytes, a classifier gives
// bit masks of the word, significant, LF and CR bytes; words are cut at the
// mask's edges with count-trailing-zeros. Included only by the files that
// are compiled for one instruction set each; everything here has internal
// linkage so that no copy built for a wider set leaks to the others.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/scan/byte_scan.h"
#include "engine/words/folded_key.h"

namespace kestrino {
namespace {

struct BlockMasks {
  uint64_t word;
  uint64_t significant;
  uint64_t lf;
  uint64_t cr;
  uint64_t high;  ///< bytes of 128 and above, which the UTF-8 mode decodes
};

// What the UTF-8 mode needs beyond BlockMasks to settle the two-byte
// sequences of a chunk without decoding its bytes one by one.
struct LeadMasks {
  uint64_t upper;     ///< bytes of 0xC0 and above: no continuation byte
  uint64_t two_byte;  ///< 0xC2 to 0xDF: the first byte of a two-byte sequence
};

// Walks the edges of the word runs in one 64-byte chunk. An edge is a byte
// whose word-ness differs from the byte before it; edges alternate between
// starts and ends.
struct WordEdges {
  const uint8_t* data;
  size_t size;
  const WordSink& sink;
  bool inside;
  bool continuing;  // the open word began in an earlier block
  size_t start = 0;
  uint64_t carry;   // 1 when the byte before the chunk is a word byte

  void chunk(uint64_t word_mask, size_t base, size_t valid) {
    uint64_t edges = word_mask ^ ((word_mask << 1) | carry);
    if (valid < 64) edges &= (uint64_t{1} << valid) - 1;
    carry = word_mask >> 63;
    while (edges) {
      const size_t at = base + static_cast<size_t>(__builtin_ctzll(edges));
      edges &= edges - 1;
      if (inside) {
        end_word(at);
      } else {
        start = at;
      }
      inside = !inside;
    }
  }

  void end_word(size_t at) {
    if (continuing) {
      continuing = false;
      sink.word_end(sink.context, data, at);
      return;
    }
    const size_t len = at - start;
    sink.word(sink.context, data + start, len, folded_key_in(data, start, len, size));
  }
};

template <class Classifier>
void count_masks(const uint8_t* data, size_t size, ClassCounts& counts, bool& in_word,
                 const WordSink& sink, size_t& open_word) {
  WordEdges cut{data, size, sink, in_word, in_word, 0, in_word ? uint64_t{1} : 0};
  int64_t significant = 0, lf = 0, cr = 0;
  auto take = [&](const BlockMasks& m, size_t base, size_t valid) {
    significant += __builtin_popcountll(m.significant);
    lf += __builtin_popcountll(m.lf);
    cr += __builtin_popcountll(m.cr);
    cut.chunk(m.word, base, valid);
  };
  size_t base = 0;
  for (; base + 64 <= size; base += 64) take(Classifier::classify(data + base), base, 64);
  if (base < size) {
    // Zero bytes are in no class, so a zero-padded copy counts the tail alike.
    alignas(64) uint8_t tail[64] = {};
    std::memcpy(tail, data + base, size - base);
    take(Classifier::classify(tail), base, size - base);
  }
  counts.significant += significant;
  counts.lf += lf;
  counts.cr += cr;
  in_word = cut.inside;
  open_word = cut.inside ? cut.start : size;
}

// The kernels' entry for words: the offset of the word still open at the
// end of the data, or `size` when none is.
template <class Classifier>
size_t count_and_cut_with(const uint8_t* data, size_t size, ClassCounts& counts, bool& in_word,
                          const WordSink& sink) {
  size_t open_word = size;
  count_masks<Classifier>(data, size, counts, in_word, sink, open_word);
  return open_word;
}

// Counts the classes with a kernel over whole vectors of kWidth bytes,
// which adds the bytes outside the significant class to `other`. The tail
// goes through one zero-padded vector: zero bytes are in no class, so the
// padding only adds to `other`.
template <size_t kWidth, class VectorCounter>
void count_in_vectors(const uint8_t* data, size_t size, ClassCounts& counts,
                      VectorCounter count_vectors) {
  int64_t other = 0, lf = 0, cr = 0;
  const size_t whole = size / kWidth;
  count_vectors(data, whole, other, lf, cr);
  int64_t counted = static_cast<int64_t>(whole * kWidth);
  if (size % kWidth != 0) {
    alignas(kWidth) uint8_t tail[kWidth] = {};
    std::memcpy(tail, data + whole * kWidth, size % kWidth);
    count_vectors(tail, 1, other, lf, cr);
    counted += static_cast<int64_t>(kWidth);
  }
  counts.significant += counted - other;
  counts.lf += lf;
  counts.cr += cr;
}

}  // namespace
}  // namespace kestrino
