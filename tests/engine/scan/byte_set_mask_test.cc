#include "engine/scan/byte_set_mask.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kestrino {
namespace {

// Sets of every shape, bytes 128-255 among them, which the vector kernel
// looks up in a table of their own: each level's kernel must agree with the
// plain lookup, and a set grown from a text must hold its bytes and no other.
TEST(ByteSetMaskTest, KernelAgreesWithPlainLookup) {
  for (ScanLevel level : {ScanLevel::scalar, ScanLevel::ssse3, ScanLevel::avx2}) {
    if (!scan_level_supported(level)) continue;
    SCOPED_TRACE(scan_level_name(level));
    std::mt19937 rng(64);
    const SetMask64 kernel = scan_kernels(level).set_mask64;
    for (int round = 0; round < 300; ++round) {
      ByteSet set;
      const unsigned density = rng() % 4;  // none, few, half, most
      for (int b = 0; b < 256; ++b) set.holds[b] = density != 0 && rng() % 8 < density * 2 + (density == 3 ? 1 : 0);
      set.make_tables();
      std::vector<uint8_t> text(64 + rng() % 64);
      for (uint8_t& c : text) c = static_cast<uint8_t>(rng());
      for (size_t at = 0; at + 64 <= text.size(); ++at) {
        ASSERT_EQ(kernel(set, text.data() + at), set_mask64_plain(set, text.data() + at)) << round << " " << at;
      }

      ByteSet grown;
      const size_t size = rng() % 300;
      std::vector<uint8_t> bytes(size);
      bool expected[256] = {};
      size_t zeros = 0;
      for (uint8_t& c : bytes) {
        c = static_cast<uint8_t>(rng() % (round % 2 ? 256 : 40) + (round % 3 == 0 ? 200 : 0));
        expected[c] = true;
        zeros += c == 0;
      }
      add_to_set(grown, bytes.data(), size);
      for (int b = 0; b < 256; ++b) ASSERT_EQ(grown.holds[b], expected[b]) << round << " byte " << b;
      if (size >= 64) {
        EXPECT_EQ(kernel(grown, bytes.data()), ~uint64_t{0});
      }
      EXPECT_EQ(count_byte(bytes.data(), size, 0), zeros);
    }
  }
}

}  // namespace
}  // namespace kestrino
