#pragma once
// The kernels of the scan, behind one interface: a table of the same inner
// loops for each instruction-set level (plain, SSSE3, AVX2). One binary runs
// on any x86-64 processor; kernels.cc is the one place that asks the
// processor which level it runs, once, and hands out that level's table.
//
// The level can be forced (scan_kernels(level), and the counters' `level`
// arguments, which come down to it): the tests run every level against the
// plain one, the benchmarks time each.
//
// The plain table is in kernels_plain.cc, the others in the files built for
// their instruction set (kernels_ssse3.cc, kernels_avx2.cc); a build for
// another processor, or a portable one, has the plain table alone.

#include <cstddef>
#include <cstdint>

namespace kestrino {

struct ClassCounts;
struct WordSink;
struct Utf8BlockScan;
struct Utf8Counts;
struct ByteSet;

enum class ScanLevel { scalar, ssse3, avx2 };

/// The UTF-8 mode's inner loop (see utf8_kernel.h).
using Utf8ScanKernel = void (*)(const uint8_t* data, size_t from, size_t size, Utf8BlockScan& scan,
                                Utf8Counts& counts);

/// Bit i set when byte i of the 64 bytes at `p` is in `set` (byte_set_mask.h).
using SetMask64 = uint64_t (*)(const ByteSet& set, const uint8_t* p);

/// The inner loops of one level.
struct ScanKernels {
  /// Adds the class counts of `size` bytes to `counts`.
  void (*count)(const uint8_t* data, size_t size, ClassCounts& counts);
  /// Counts as `count` does and cuts words. `in_word` tells whether the byte
  /// before `data` was a word byte and is left telling it of the last byte.
  /// Returns where the word still open at the end begins (0 when it began
  /// before this block), or `size` when none is open.
  size_t (*count_and_cut)(const uint8_t* data, size_t size, ClassCounts& counts, bool& in_word,
                          const WordSink& sink);
  /// The UTF-8 mode's counter of a block.
  Utf8ScanKernel utf8_scan;
  /// The byte-set lookup of the dictionary's run matcher.
  SetMask64 set_mask64;
};

/// Whether this processor runs the kernels of `level`.
bool scan_level_supported(ScanLevel level);
/// The fastest level this processor runs, asked once.
ScanLevel best_scan_level();
/// The kernels of `level`, which must be supported.
const ScanKernels& scan_kernels(ScanLevel level);
/// The kernels of best_scan_level().
const ScanKernels& scan_kernels();
const char* scan_level_name(ScanLevel level);

namespace scan_detail {
// Defined in the file of each level.
extern const ScanKernels kPlainKernels;
extern const ScanKernels kSsse3Kernels;
extern const ScanKernels kAvx2Kernels;
}  // namespace scan_detail

}  // namespace kestrino
