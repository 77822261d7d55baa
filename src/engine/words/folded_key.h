#pragma once
// The tally's lookup key of a word: its first 16 bytes with a-z folded to
// A-Z, its length and a hash, built with a few vector operations instead of
// a loop over the bytes (see engine/base/simd.h).
//
// Everything here has internal linkage on purpose: the vector kernels are
// compiled with wider instruction sets, and a shared out-of-line copy built
// there could be picked by the linker for code that runs on any processor.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/base/simd.h"
#include "platform/ascii_case.h"

namespace kestrino {

/// How the tally finds a word: its first 16 bytes folded (zero past the
/// end), its length and the hash of all its folded bytes. Made here, by the
/// kernels while they cut.
struct FoldedKey {
  uint64_t lo = 0;
  uint64_t hi = 0;
  uint64_t hash = 0;
  size_t len = 0;
};

namespace folded_key_detail {

// The multipliers of the hash. The head's two: the golden-ratio constant
// and xxHash's second prime, odd constants whose bits spread a change of
// any input byte over the whole product. The rest's: FNV-1a's 64-bit
// prime per byte, then the first multiplier of SplitMix64's finaliser.
inline constexpr uint64_t kHeadMultiplier = 0x9E3779B97F4A7C15ull;
inline constexpr uint64_t kHeadMixMultiplier = 0xC2B2AE3D27D4EB4Full;
inline constexpr uint64_t kRestByteMultiplier = 0x100000001B3ull;
inline constexpr uint64_t kRestMixMultiplier = 0xBF58476D1CE4E5B9ull;

static inline uint64_t mix(uint64_t lo, uint64_t hi, uint64_t len) {
  uint64_t h = (lo ^ (len << 56)) * kHeadMultiplier;
  h ^= hi;
  h *= kHeadMixMultiplier;
  return h ^ (h >> 32);
}

// Words longer than 16 bytes are rare: their remaining bytes go through a
// plain loop into the hash, then a final mix, so that the last byte reaches
// the high bits where the tally's index looks.
static inline uint64_t hash_rest(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ ascii_upper(p[i])) * kRestByteMultiplier;
  h ^= h >> 29;
  h *= kRestMixMultiplier;
  return h ^ (h >> 32);
}

}  // namespace folded_key_detail

/// The folded head (lo, hi) of the `len` bytes at `p`, without the hash;
/// at least 16 bytes from `p` must be readable.
static inline void folded_head_unchecked(const uint8_t* p, size_t len, uint64_t& lo, uint64_t& hi) {
  simd::folded_head16(p, len < 16 ? len : 16, lo, hi);
}

/// Key of the `len` bytes at `p`; at least 16 bytes from `p` must be readable.
static inline FoldedKey folded_key_unchecked(const uint8_t* p, size_t len) {
  using namespace folded_key_detail;
  FoldedKey k;
  folded_head_unchecked(p, len, k.lo, k.hi);
  k.len = len;
  k.hash = mix(k.lo, k.hi, len);
  if (len > 16) k.hash = hash_rest(k.hash, p + 16, len - 16);
  return k;
}

/// Key of the `len` bytes at `p`, reading nothing beyond them.
static inline FoldedKey folded_key(const uint8_t* p, size_t len) {
  if (len >= 16) return folded_key_unchecked(p, len);
  alignas(16) uint8_t copy[16] = {};
  std::memcpy(copy, p, len);
  return folded_key_unchecked(copy, len);
}

/// Key of the word starting at `begin` within a buffer of `size` bytes.
static inline FoldedKey folded_key_in(const uint8_t* data, size_t begin, size_t len, size_t size) {
  return begin + 16 <= size ? folded_key_unchecked(data + begin, len) : folded_key(data + begin, len);
}

}  // namespace kestrino
