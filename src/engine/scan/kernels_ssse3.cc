// SSSE3 kernels (with POPCNT) for processors without AVX2: the same nibble
// lookups as the AVX2 kernels, 16 bytes at a time.

#include <tmmintrin.h>

#include "engine/base/simd.h"
#include "engine/scan/byte_classes.h"
#include "engine/scan/byte_scan_masks.h"
#include "engine/scan/byte_set_mask.h"
#include "engine/scan/kernels.h"
#include "engine/scan/utf8_scan_masks.h"

namespace kestrino {
namespace {

// Loads a 16-entry nibble table with an unaligned load, so the std::array needs no particular
// alignment.
inline __m128i table_of(const std::array<uint8_t, 16>& t) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&t));
}

// A lane is nonzero only when the byte's class bit is set both in the table row picked by its low
// nibble and in the one picked by its high nibble; both nibbles are 0 to 15, so the shuffle never
// zeroes a lane.
inline __m128i in_class(__m128i low, __m128i high, __m128i table_low, __m128i table_high) {
  return _mm_and_si128(_mm_shuffle_epi8(table_low, low), _mm_shuffle_epi8(table_high, high));
}

// Classifier for the shared mask loops: each 64-byte block is done as four 16-byte parts.
struct Ssse3 {
  static inline void classify16(const uint8_t* p, unsigned& word, unsigned& sig, unsigned& lf, unsigned& cr,
                                unsigned& top) {
    const __m128i nib = _mm_set1_epi8(0x0F);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low = _mm_and_si128(v, nib);
    // The 16-bit shift pulls the neighbouring byte's low bits into each byte's top half; masking
    // with 0x0F discards them.
    const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nib);
    const __m128i zero = _mm_setzero_si128();
    const __m128i s =
        in_class(low, high, table_of(Significant_nibbles.by_low), table_of(Significant_nibbles.by_high));
    const __m128i w = in_class(low, high, table_of(Word_nibbles.by_low), table_of(Word_nibbles.by_high));
    // Comparing with zero marks the bytes outside the class, so the inverted movemask gives the
    // members; the & 0xFFFF drops the bits the inversion sets above the 16 lanes.
    sig = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(s, zero))) & 0xFFFF;
    word = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, zero))) & 0xFFFF;
    lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(10))));
    cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(13))));
    // The movemask takes each byte's top bit, which is set exactly for bytes of 128 and above.
    top = static_cast<unsigned>(_mm_movemask_epi8(v));
  }

  static inline BlockMasks classify(const uint8_t* p) {
    BlockMasks m{0, 0, 0, 0, 0};
    for (int part = 0; part < 4; ++part) {
      unsigned w, s, l, c, h;
      classify16(p + 16 * part, w, s, l, c, h);
      // Part k fills bits 16k to 16k+15, so bit i still stands for byte i of the 64.
      m.word |= uint64_t{w} << (16 * part);
      m.significant |= uint64_t{s} << (16 * part);
      m.lf |= uint64_t{l} << (16 * part);
      m.cr |= uint64_t{c} << (16 * part);
      m.high |= uint64_t{h} << (16 * part);
    }
    return m;
  }

  static inline LeadMasks leads(const uint8_t* p) {
    LeadMasks m{0, 0};
    for (int part = 0; part < 4; ++part) {
      // Worked case for the test below: 0xC3 doubled wraps to 0x86, and 0xC3 & 0x86 keeps bit 7;
      // 0x85 doubled is 0x0A, so its bit 7 drops.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
      // Bits 7 and 6 both set; then signed compares, as 0xC2 to 0xDF are -62 to -33.
      const auto upper = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(v, _mm_add_epi8(v, v))));
      // Both bounds are strict: 0xC1 is -63 and 0xE0 is -32, so both stay out.
      const auto two_byte = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-63)), _mm_cmpgt_epi8(_mm_set1_epi8(-32), v))));
      m.upper |= uint64_t{upper} << (16 * part);
      m.two_byte |= uint64_t{two_byte} << (16 * part);
    }
    return m;
  }
};

inline int64_t lane_sum(__m128i acc) {
  // Sums each 8-byte half into a 64-bit lane; at most 16 × 255 in all, so nothing wraps.
  const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
  return static_cast<int64_t>(simd::low_half(sums) + simd::high_half(sums));
}

// As the AVX2 kernel: byte-lane counters folded before they can wrap.
void count_vectors(const uint8_t* p, size_t vectors, int64_t& other, int64_t& lf, int64_t& cr) {
  const __m128i nib = _mm_set1_epi8(0x0F);
  const __m128i zero = _mm_setzero_si128();
  const __m128i sig_low = table_of(Significant_nibbles.by_low);
  const __m128i sig_high = table_of(Significant_nibbles.by_high);
  const __m128i lf_byte = _mm_set1_epi8(10), cr_byte = _mm_set1_epi8(13);
  while (vectors > 0) {
    // A byte counter gains at most one per vector, so 255 vectors fill it without wrapping; 600
    // vectors run as 255, 255 and 90.
    const size_t run = vectors < 255 ? vectors : 255;
    __m128i acc_other = zero, acc_lf = zero, acc_cr = zero;
    for (size_t i = 0; i < run; ++i, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i low = _mm_and_si128(v, nib);
      const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nib);
      // A match compares to 0xFF, which is -1, so subtracting adds one; this counts the bytes
      // outside the significant class.
      acc_other = _mm_sub_epi8(acc_other, _mm_cmpeq_epi8(in_class(low, high, sig_low, sig_high), zero));
      acc_lf = _mm_sub_epi8(acc_lf, _mm_cmpeq_epi8(v, lf_byte));
      acc_cr = _mm_sub_epi8(acc_cr, _mm_cmpeq_epi8(v, cr_byte));
    }
    other += lane_sum(acc_other);
    lf += lane_sum(acc_lf);
    cr += lane_sum(acc_cr);
    vectors -= run;
  }
}

void count(const uint8_t* data, size_t size, ClassCounts& counts) {
  // The 16 is the vector width in bytes handed to count_in_vectors with count_vectors.
  count_in_vectors<16>(data, size, counts, count_vectors);
}

}  // namespace

namespace scan_detail {
// The byte-set lookup has no SSSE3 kernel: the plain one serves.
const ScanKernels kSsse3Kernels{count, count_and_cut_with<Ssse3>, utf8_scan_with<Ssse3>, set_mask64_plain};
}  // namespace scan_detail

}  // namespace kestrino
