#include "engine/scan/byte_set_mask.h"

namespace kestrino {

void ByteSet::make_tables() {
  for (int b = 0; b < 256; ++b) {
    if (!holds[b]) continue;
    const int high = b >> 4, low = b & 15;
    if (high < 8) {
      low_a[low] = static_cast<uint8_t>(low_a[low] | 1 << high);
    } else {
      low_b[low] = static_cast<uint8_t>(low_b[low] | 1 << (high - 8));
    }
  }
}

uint64_t set_mask64_plain(const ByteSet& set, const uint8_t* p) {
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= uint64_t{set.holds[p[i]]} << i;
  return mask;
}

size_t count_byte(const uint8_t* data, size_t size, uint8_t byte) {
  size_t count = 0;
  size_t at = 0;
  // At most 64 a block: a byte holds the block's count, which the compiler
  // keeps in vector lanes.
  for (; at + 64 <= size; at += 64) {
    uint8_t in_block = 0;
    for (size_t i = 0; i < 64; ++i) in_block = static_cast<uint8_t>(in_block + (data[at + i] == byte));
    count += in_block;
  }
  for (; at < size; ++at) count += data[at] == byte;
  return count;
}

// A set soon holds every byte it will: most blocks of 64 bytes bring none
// new, which one mask tells.
void add_to_set(ByteSet& set, const uint8_t* data, size_t size) {
  const SetMask64 mask64 = scan_kernels().set_mask64;
  set.make_tables();
  size_t at = 0;
  for (; at + 64 <= size; at += 64) {
    uint64_t fresh = ~mask64(set, data + at);
    if (fresh == 0) continue;
    for (; fresh != 0; fresh &= fresh - 1) set.holds[data[at + static_cast<size_t>(__builtin_ctzll(fresh))]] = true;
    set.make_tables();
  }
  for (; at < size; ++at) set.holds[data[at]] = true;
  set.make_tables();
}

}  // namespace kestrino
