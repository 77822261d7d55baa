/*
 * Counts bytes and cuts words one byte at a time, as the reference the vector kernels are checked
 * against, and chooses the scan level. The processor is asked once whether it runs AVX2 or SSSE3,
 * and the matching kernel table is handed out, falling back to the scalar table.
 */
#include "engine/scan/byte_scan.h"

#include "engine/scan/byte_classes.h"
#include "engine/words/folded_key.h"
#include "engine/base/simd.h"

namespace kestrino {
namespace {

// The reference: one byte at a time, straight from the class tables.
void scalar_count(const uint8_t* data, size_t size, ClassCounts& counts) {
  // The sums are kept locally and added once at the end, so counts accumulates across calls.
  int64_t significant = 0, lf = 0, cr = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    significant += Is_significant(b);
    lf += (b == 10);
    cr += (b == 13);
  }
  counts.significant += significant;
  counts.lf += lf;
  counts.cr += cr;
}

size_t scalar_count_and_cut(const uint8_t* data, size_t size, ClassCounts& counts, bool& in_word,
                            const WordSink& sink) {
  scalar_count(data, size, counts);
  // A word open on entry began in an earlier block, and its end is reported through word_end with
  // its length in this block only.
  bool continuing = in_word;
  size_t start = 0;
  for (size_t i = 0; i < size; ++i) {
    const bool word_byte = Is_word_char(data[i]);
    if (word_byte && !in_word) {
      start = i;
    } else if (!word_byte && in_word) {
      if (continuing) {
        sink.word_end(sink.context, data, i);
      } else {
        sink.word(sink.context, data + start, i - start, folded_key(data + start, i - start));
      }
      continuing = false;
    }
    in_word = word_byte;
  }
  // For example, "ab cd" starting outside a word sends "ab" to word(), leaves "cd" open, and
  // returns 3. A word that spans the whole block returns 0.
  return in_word ? start : size;
}

constexpr ScanKernels kScalarKernels{scalar_count, scalar_count_and_cut};

}  // namespace

bool scan_level_supported(ScanLevel level) {
  switch (level) {
    case ScanLevel::scalar:
      return true;
    case ScanLevel::ssse3:
      return simd::cpu_runs_ssse3();
    case ScanLevel::avx2:
      return simd::cpu_runs_avx2();
  }
  return false;
}

ScanLevel best_scan_level() {
  // This is a function-local static, so the processor is asked on the first call only.
  static const ScanLevel best = scan_level_supported(ScanLevel::avx2)    ? ScanLevel::avx2
                                : scan_level_supported(ScanLevel::ssse3) ? ScanLevel::ssse3
                                                                         : ScanLevel::scalar;
  return best;
}

const ScanKernels& scan_kernels(ScanLevel level) {
#if defined(KESTRINO_X86)
  switch (level) {
    case ScanLevel::avx2:
      return scan_detail::kAvx2Kernels;
    case ScanLevel::ssse3:
      return scan_detail::kSsse3Kernels;
    case ScanLevel::scalar:
      break;
  }
#else
  (void)level;  // no other level is supported
#endif
  return kScalarKernels;
}

const char* scan_level_name(ScanLevel level) {
  switch (level) {
    case ScanLevel::avx2:
      return "avx2";
    case ScanLevel::ssse3:
      return "ssse3";
    case ScanLevel::scalar:
      break;
  }
  return "scalar";
}

}  // namespace kestrino
