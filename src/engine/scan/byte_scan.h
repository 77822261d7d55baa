#pragma once
// What the byte mode's inner loops count and whom they hand the words they
// cut; the loops themselves, one set per instruction-set level, are
// reached through kernels.h.

#include <cstddef>
#include <cstdint>

#include "engine/scan/kernels.h"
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

}  // namespace kestrino
