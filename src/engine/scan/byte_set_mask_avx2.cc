// The AVX2 kernel of byte_set_mask.h, compiled with -mavx2 and used only
// when the processor has it.

#include <immintrin.h>

#include "engine/scan/byte_set_mask.h"

namespace kestrino {
namespace {

inline uint32_t set_mask32(__m256i table_a, __m256i table_b, __m256i bit_of_high, const uint8_t* p) {
  const __m256i nib = _mm256_set1_epi8(0x0F);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i low = _mm256_and_si256(v, nib);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nib);
  // A byte's top bit says which table holds its row.
  const __m256i row = _mm256_blendv_epi8(_mm256_shuffle_epi8(table_a, low), _mm256_shuffle_epi8(table_b, low), v);
  const __m256i hit = _mm256_and_si256(row, _mm256_shuffle_epi8(bit_of_high, high));
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hit, _mm256_setzero_si256())));
}

}  // namespace

uint64_t set_mask64_avx2(const ByteSet& set, const uint8_t* p) {
  const __m256i table_a = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(set.low_a)));
  const __m256i table_b = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(set.low_b)));
  const __m256i bit_of_high = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4,
                                               8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  return set_mask32(table_a, table_b, bit_of_high, p) |
         uint64_t{set_mask32(table_a, table_b, bit_of_high, p + 32)} << 32;
}

}  // namespace kestrino
