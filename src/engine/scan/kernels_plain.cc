// The plain kernels, for any processor, and the reference the vector ones
// are tested against: one byte at a time straight from the class tables,
// and the UTF-8 mode's masks made the same way.

#include "engine/scan/byte_classes.h"
#include "engine/scan/byte_scan.h"
#include "engine/scan/byte_set_mask.h"
#include "engine/scan/kernels.h"
#include "engine/scan/utf8_scan_masks.h"
#include "engine/words/folded_key.h"

namespace kestrino {
namespace {

// The reference: one byte at a time, straight from the class tables.
void scalar_count(const uint8_t* data, size_t size, ClassCounts& counts) {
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
  return in_word ? start : size;
}

// The masks of 64 bytes straight from the class tables, for processors
// without the vector kernels.
struct Portable {
  static BlockMasks classify(const uint8_t* p) {
    BlockMasks m{0, 0, 0, 0, 0};
    for (unsigned k = 0; k < 64; ++k) {
      const uint8_t b = p[k];
      const uint64_t bit = uint64_t{1} << k;
      m.word |= Is_word_char(b) ? bit : 0;
      m.significant |= Is_significant(b) ? bit : 0;
      m.lf |= b == 10 ? bit : 0;
      m.cr |= b == 13 ? bit : 0;
      m.high |= b >= 0x80 ? bit : 0;
    }
    return m;
  }

  static LeadMasks leads(const uint8_t* p) {
    LeadMasks m{0, 0};
    for (unsigned k = 0; k < 64; ++k) {
      const uint64_t bit = uint64_t{1} << k;
      m.upper |= p[k] >= 0xC0 ? bit : 0;
      m.two_byte |= p[k] >= 0xC2 && p[k] <= 0xDF ? bit : 0;
    }
    return m;
  }
};

}  // namespace

namespace scan_detail {
const ScanKernels kPlainKernels{scalar_count, scalar_count_and_cut, utf8_scan_with<Portable>, set_mask64_plain};
}  // namespace scan_detail

}  // namespace kestrino
