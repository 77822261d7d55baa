/*
 * Picks the kernel table for the processor: the best supported level is found once and cached.
 * scan_kernels() with no argument then returns that level's table.
 */
#include "engine/scan/kernels.h"

#include "engine/base/simd.h"

namespace kestrino {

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
  // This is computed on the first call only, preferring AVX2 over SSSE3, and SSSE3 over plain.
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
  (void)level;  // no other level is built
#endif
  // Reached for the scalar level and, outside x86 builds, for any level.
  return scan_detail::kPlainKernels;
}

const ScanKernels& scan_kernels() {
  // Caches a reference to the chosen static table on first use.
  static const ScanKernels& chosen = scan_kernels(best_scan_level());
  return chosen;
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
