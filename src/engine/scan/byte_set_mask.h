#pragma once
// Which of 64 bytes belong to a set of bytes, as the bits of one word: the
// vector kernel looks each byte up in two nibble tables, however the set
// is made up, 32 bytes at a time.

#include <cstddef>
#include <cstdint>

#include "engine/scan/kernels.h"

namespace kestrino {

/// A set of bytes, and its nibble tables: bit h (0-7) of low_a[n] is set
/// when byte 16 h + n is in the set, bit h of low_b[n] when 16 (h + 8) + n is.
struct ByteSet {
  bool holds[256] = {};
  alignas(16) uint8_t low_a[16] = {};
  alignas(16) uint8_t low_b[16] = {};

  /// Makes the nibble tables from `holds`; they only gain bytes.
  void make_tables();
};

/// Adds every byte of the `size` bytes at `data` to `set`, and makes its
/// tables again.
void add_to_set(ByteSet& set, const uint8_t* data, size_t size);

/// How many of the `size` bytes at `data` are `byte`.
size_t count_byte(const uint8_t* data, size_t size, uint8_t byte);

// The kernels of one level, a SetMask64 each (kernels.h): the plain one
// for any processor, the AVX2 one built only for x86.
uint64_t set_mask64_plain(const ByteSet& set, const uint8_t* p);
uint64_t set_mask64_avx2(const ByteSet& set, const uint8_t* p);

}  // namespace kestrino
