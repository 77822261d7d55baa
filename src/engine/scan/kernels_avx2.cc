// AVX2 kernels, compiled with -mavx2 -mbmi -mpopcnt and used only when the
// processor has them. Class membership is two nibble lookups (pshufb) per
// 32 bytes over the tables of byte_classes.h.

#include <immintrin.h>

#include "engine/base/simd.h"
#include "engine/scan/byte_classes.h"
#include "engine/scan/byte_scan_masks.h"
#include "engine/scan/byte_set_mask.h"
#include "engine/scan/kernels.h"
#include "engine/scan/utf8_scan_masks.h"

namespace kestrino {
namespace {

// _mm256_shuffle_epi8 looks up within each 128-bit half, so the 16-byte table is copied into both
// halves.
inline __m256i table_of(const std::array<uint8_t, 16>& t) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&t)));
}

// A byte is in the class when the two lookups share a bit. low and high are 0 to 15, so the
// shuffle's zeroing of a lane whose index has its top bit set never applies.
inline __m256i in_class(__m256i low, __m256i high, __m256i table_low, __m256i table_high) {
  return _mm256_and_si256(_mm256_shuffle_epi8(table_low, low), _mm256_shuffle_epi8(table_high, high));
}

// The classifier that the shared templates of byte_scan_masks.h and utf8_scan_masks.h take:
// classify gives the masks of 64 bytes, and leads gives the UTF-8 lead masks.
struct Avx2 {
  // Masks of 32 bytes, as 32 bits each.
  static inline void classify32(const uint8_t* p, uint32_t& word, uint32_t& sig, uint32_t& lf,
                                uint32_t& cr, uint32_t& top) {
    const __m256i nib = _mm256_set1_epi8(0x0F);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i low = _mm256_and_si256(v, nib);
    // The 16-bit shift pulls the next byte's low bits into each byte's top nibble; masking with
    // 0x0F leaves only the byte's own high nibble.
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nib);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i s = in_class(low, high, table_of(Significant_nibbles.by_low),
                               table_of(Significant_nibbles.by_high));
    const __m256i w = in_class(low, high, table_of(Word_nibbles.by_low), table_of(Word_nibbles.by_high));
    // Comparing with zero marks the bytes outside the class, so the movemask is inverted to get
    // bit i set for byte i in the class.
    sig = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(s, zero)));
    word = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(w, zero)));
    lf = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(10))));
    cr = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(13))));
    // movemask takes each byte's top bit, which marks the bytes of 128 and above.
    top = static_cast<uint32_t>(_mm256_movemask_epi8(v));
  }

  static inline BlockMasks classify(const uint8_t* p) {
    uint32_t w0, s0, l0, c0, h0, w1, s1, l1, c1, h1;
    classify32(p, w0, s0, l0, c0, h0);
    classify32(p + 32, w1, s1, l1, c1, h1);
    auto join = [](uint32_t a, uint32_t b) { return uint64_t{a} | (uint64_t{b} << 32); };
    // The first 32 bytes at p fill the low half, so bit i of each 64-bit mask is byte i.
    return BlockMasks{join(w0, w1), join(s0, s1), join(l0, l1), join(c0, c1), join(h0, h1)};
  }

  static inline void leads32(const uint8_t* p, uint32_t& upper, uint32_t& two_byte) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // Bits 7 and 6 both set; then signed compares, as 0xC2 to 0xDF are -62 to -33.
    upper = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(v, _mm256_add_epi8(v, v))));
    // At the edges, 0xC1 is -63 and fails the first compare, and 0xE0 is -32 and fails the second.
    two_byte = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(-63)), _mm256_cmpgt_epi8(_mm256_set1_epi8(-32), v))));
  }

  static inline LeadMasks leads(const uint8_t* p) {
    uint32_t u0, t0, u1, t1;
    leads32(p, u0, t0);
    leads32(p + 32, u1, t1);
    return LeadMasks{uint64_t{u0} | (uint64_t{u1} << 32), uint64_t{t0} | (uint64_t{t1} << 32)};
  }
};

// Sums the byte lanes of `acc` into 64-bit lanes and adds them up.
inline int64_t lane_sum(__m256i acc) {
  // Each 64-bit lane gets the sum of its 8 bytes, and the two 128-bit halves are then added,
  // leaving two 64-bit sums.
  const __m256i sums = _mm256_sad_epu8(acc, _mm256_setzero_si256());
  const __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<int64_t>(simd::low_half(pair) + simd::high_half(pair));
}

// Counts whole 32-byte vectors: per-byte counters in vector lanes (each
// compare result is -1), folded into 64-bit sums before a lane can wrap.
void count_vectors(const uint8_t* p, size_t vectors, int64_t& other, int64_t& lf, int64_t& cr) {
  const __m256i nib = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i sig_low = table_of(Significant_nibbles.by_low);
  const __m256i sig_high = table_of(Significant_nibbles.by_high);
  const __m256i lf_byte = _mm256_set1_epi8(10), cr_byte = _mm256_set1_epi8(13);
  while (vectors > 0) {
    // At most 255 vectors per round, so no byte counter passes 255 before it is folded.
    const size_t run = vectors < 255 ? vectors : 255;
    __m256i acc_other = zero, acc_lf = zero, acc_cr = zero;
    for (size_t i = 0; i < run; ++i, p += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i low = _mm256_and_si256(v, nib);
      const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nib);
      const __m256i s = in_class(low, high, sig_low, sig_high);
      // A match is -1, so subtracting it adds one for each byte outside the significant class.
      acc_other = _mm256_sub_epi8(acc_other, _mm256_cmpeq_epi8(s, zero));
      acc_lf = _mm256_sub_epi8(acc_lf, _mm256_cmpeq_epi8(v, lf_byte));
      acc_cr = _mm256_sub_epi8(acc_cr, _mm256_cmpeq_epi8(v, cr_byte));
    }
    other += lane_sum(acc_other);
    lf += lane_sum(acc_lf);
    cr += lane_sum(acc_cr);
    vectors -= run;
  }
}

void count(const uint8_t* data, size_t size, ClassCounts& counts) {
  // count_in_vectors derives the significant count as the bytes counted minus other; the zero
  // padding of the tail falls in other.
  count_in_vectors<32>(data, size, counts, count_vectors);
}

}  // namespace

namespace scan_detail {
// The kernels are given in ScanKernels field order: count, count_and_cut, utf8_scan, set_mask64.
const ScanKernels kAvx2Kernels{count, count_and_cut_with<Avx2>, utf8_scan_with<Avx2>, set_mask64_avx2};
}  // namespace scan_detail

}  // namespace kestrino
