#pragma once
// The counter's inner loops: class counts over a block, and the same with
// words cut out of it. One plain byte-by-byte version, which is the
// reference, and vector versions chosen at run time by what the processor
// offers, so that one binary runs on any x86-64 machine.

#include <cstddef>
#include <cstdint>

#include "engine/words/folded_key.h"

namespace kestrino {

struct ClassCounts {
  int64_t significant = 0;
  int64_t lf = 0;
  int64_t cr = 0;
};

/// Receives the words that a scan cuts, in order.
struct WordSink {
  void* context = nullptr;
  /// A word wholly inside the block, with its key already made.
  void (*word)(void* context, const uint8_t* bytes, size_t len, const FoldedKey& key) = nullptr;
  /// The block's first `len` bytes end a word begun in an earlier block.
  void (*word_end)(void* context, const uint8_t* bytes, size_t len) = nullptr;
};

struct ScanKernels {
  /// Adds the class counts of `size` bytes to `counts`.
  void (*count)(const uint8_t* data, size_t size, ClassCounts& counts);
  /// Counts as `count` does and cuts words. `in_word` tells whether the byte
  /// before `data` was a word byte and is left telling it of the last byte.
  /// Returns where the word still open at the end begins (0 when it began
  /// before this block), or `size` when none is open.
  size_t (*count_and_cut)(const uint8_t* data, size_t size, ClassCounts& counts, bool& in_word,
                          const WordSink& sink);
};

enum class ScanLevel { scalar, ssse3, avx2 };

bool scan_level_supported(ScanLevel level);
/// The fastest level this processor runs.
ScanLevel best_scan_level();
/// The kernels of `level`, which must be supported.
const ScanKernels& scan_kernels(ScanLevel level);
const char* scan_level_name(ScanLevel level);

namespace scan_detail {
// Defined in the files compiled for each instruction set.
extern const ScanKernels kSsse3Kernels;
extern const ScanKernels kAvx2Kernels;
}  // namespace scan_detail

}  // namespace kestrino
