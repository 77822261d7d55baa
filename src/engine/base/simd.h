#pragma once
// The one place that knows which processor the engine is built for. On x86
// (unless the build asks for portable code only, KESTRINO_PORTABLE) it tells
// whether the processor runs the SSSE3 and AVX2 kernels, and it uses SSE2
// where the compiler may: always on x86-64, which has it, but on 32-bit x86
// only when the build's flags say so (the i386 baseline, i686, has no SSE2,
// nor the SSE of prefetcht0). Without it plain C++ does the same work.
//
// Everything here has internal linkage on purpose: the vector kernels are
// compiled with wider instruction sets, and a shared out-of-line copy built
// there could be picked by the linker for code that runs on any processor.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(KESTRINO_X86) && defined(__SSE2__)
#define KESTRINO_SSE2 1
#include <emmintrin.h>
#endif

namespace kestrino::simd {

/// Whether the x86 kernels are built in (see scan/kernels.h).
inline constexpr bool kX86Kernels =
#if defined(KESTRINO_X86)
    true;
#else
    false;
#endif

/// Whether this processor runs the SSSE3 kernels, and the AVX2 ones.
static inline bool cpu_runs_ssse3() {
#if defined(KESTRINO_X86)
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}
static inline bool cpu_runs_avx2() {
#if defined(KESTRINO_X86)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

#if defined(KESTRINO_SSE2)
/// The low and the high 64 bits of `v`. A 32-bit build has no move of 64
/// bits to a general register, so it goes through memory.
static inline uint64_t low_half(__m128i v) {
#if defined(__x86_64__)
  return static_cast<uint64_t>(_mm_cvtsi128_si64(v));
#else
  uint64_t halves[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), v);
  return halves[0];
#endif
}
static inline uint64_t high_half(__m128i v) { return low_half(_mm_unpackhi_epi64(v, v)); }
#endif

/// Bit i set when byte i of the 64 bytes at `p` is `byte`.
static inline uint64_t equal_mask64(const uint8_t* p, uint8_t byte) {
#if defined(KESTRINO_SSE2)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)))) << (16 * k);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= uint64_t{p[i] == byte} << i;
  return mask;
#endif
}

/// Starts loading the cache line holding `p`, for reading soon.
static inline void prefetch(const void* p) { __builtin_prefetch(p, 0, 3); }

/// The same, kept even where its only effect is the load it starts: GCC
/// deletes a plain prefetch in a loop that does nothing else, and behind
/// some conditions, as dead code.
static inline void prefetch_kept(const void* p) {
#if defined(KESTRINO_SSE2)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p, 0, 3);
#endif
}

/// The first `head` (<= 16) of the 16 readable bytes at `p` with a-z folded
/// to A-Z and zero past `head`, as two words: bytes 0-7 in `lo`, 8-15 in `hi`.
static inline void folded_head16(const uint8_t* p, size_t head, uint64_t& lo, uint64_t& hi) {
#if defined(KESTRINO_SSE2)
  // 16 bytes of 0xFF then 16 of 0: loading at offset 16 - n keeps n bytes.
  alignas(32) static constexpr uint8_t kKeepMask[32] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Signed compares: bytes 128-255 are negative, so never taken for a-z.
  const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)),
                                      _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), v));
  const __m128i folded = _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(32)));
  const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepMask + 16 - head));
  const __m128i kept = _mm_and_si128(folded, keep);
  lo = low_half(kept);
  hi = high_half(kept);
#else
  // Eight bytes at a time in a word: a byte's top bit tells whether it lies
  // in a-z once offsets are added to its low seven bits (no carry can cross
  // into the next byte), and bytes 128-255 are left out.
  const auto fold = [](uint64_t x) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kTop = 0x8080808080808080ull;
    const uint64_t low7 = x & ~kTop;
    const uint64_t from_a = low7 + (0x80 - 'a') * kOnes;
    const uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;
    const uint64_t lower = from_a & ~past_z & ~x & kTop;
    return x - (lower >> 2);  // 0x80 >> 2 is the 32 between a and A
  };
  uint8_t bytes[16] = {};
  std::memcpy(bytes, p, head);
  uint64_t words[2];
  std::memcpy(words, bytes, sizeof words);
  lo = fold(words[0]);
  hi = fold(words[1]);
#endif
}

}  // namespace kestrino::simd
