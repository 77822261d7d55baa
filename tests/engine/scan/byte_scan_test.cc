/*
 * Checks the byte classes and the counting of bytes at each scan level that the CPU supports.
 * Is_significant and Is_word_char are pinned to explicit ranges over all 256 bytes and to their
 * nibble tables. EntryCounter is then fed the same bytes at each level and with many splits, and
 * its five counters and word rows must equal those of the scalar level. A word still open when
 * input ends is counted too.
 */
#include "engine/scan/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/scan/byte_classes.h"
#include "engine/count/entry_counter.h"

namespace kestrino {
namespace {

// Each class is given as inclusive ranges of byte values. Every one of the 256 bytes must fall
// inside or outside them exactly as the predicate says.
TEST(ByteClassesTest, TablesOverAllBytes) {
  // Ranges of the two classes, inclusive.
  const std::vector<std::pair<int, int>> significant = {{40, 58},   {61, 61},   {64, 91},   {93, 95},
                                                        {97, 123},  {125, 125}, {181, 181}, {224, 224},
                                                        {231, 234}, {238, 239}};
  const std::vector<std::pair<int, int>> word = {{46, 46},   {48, 57},   {65, 90},   {95, 95},  {97, 122},
                                                 {181, 181}, {224, 224}, {231, 234}, {238, 239}};
  auto in = [](const std::vector<std::pair<int, int>>& ranges, int b) {
    for (auto [lo, hi] : ranges) {
      if (b >= lo && b <= hi) return true;
    }
    return false;
  };
  int significant_count = 0, word_count = 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    EXPECT_EQ(Is_significant(byte), in(significant, b)) << b;
    EXPECT_EQ(Is_word_char(byte), in(word, b)) << b;
    // Every word byte must also be significant.
    if (Is_word_char(byte)) EXPECT_TRUE(Is_significant(byte)) << b;
    significant_count += Is_significant(byte);
    word_count += Is_word_char(byte);
  }
  // The range sizes add up: 19+1+28+3+27+1+1+1+4+2 = 87 significant bytes and 1+10+26+1+26+1+1+4+2
  // = 72 word bytes.
  EXPECT_EQ(significant_count, 87);
  EXPECT_EQ(word_count, 72);
}

TEST(ByteClassesTest, NibbleTablesAgreeWithClasses) {
  for (int b = 0; b < 256; ++b) {
    // A byte is a member when the bit sets picked by its low and its high four bits share a bit;
    // for 0x41 that is by_low[1] & by_high[4].
    auto member = [b](const NibbleTables& t) { return (t.by_low[b & 15] & t.by_high[b >> 4]) != 0; };
    EXPECT_EQ(member(Significant_nibbles), Is_significant(static_cast<uint8_t>(b))) << b;
    EXPECT_EQ(member(Word_nibbles), Is_word_char(static_cast<uint8_t>(b))) << b;
  }
}

// Only levels that scan_level_supported reports are kept, so a level the CPU lacks is skipped
// instead of failing.
std::vector<ScanLevel> supported_levels() {
  std::vector<ScanLevel> levels;
  for (ScanLevel l : {ScanLevel::scalar, ScanLevel::ssse3, ScanLevel::avx2})
    if (scan_level_supported(l)) levels.push_back(l);
  return levels;
}

struct Outcome {
  RunCounters counters;
  std::vector<std::string> rows;
};

// Feeds `bytes` cut at the given offsets through a counter of `level`.
Outcome count_in_pieces(ScanLevel level, const std::string& bytes, const std::vector<size_t>& cuts,
                        bool words = true) {
  Outcome out;
  Tlist_Mot list;
  {
    // The counter lives in its own block, and finish is called before the block ends, so the list
    // is read only after counting is done. A null list pointer turns word cutting off.
    EntryCounter counter(out.counters, words ? &list : nullptr, nullptr, level);
    size_t from = 0;
    // Cuts must rise and stay within bytes.size(). The size is added as the last end so the final
    // piece reaches the end; a cut equal to the one before gives an empty feed.
    std::vector<size_t> ends = cuts;
    ends.push_back(bytes.size());
    for (size_t to : ends) {
      counter.feed(reinterpret_cast<const uint8_t*>(bytes.data()) + from, to - from);
      from = to;
    }
    counter.finish();
  }
  for (size_t i = 0; i < list.size(); ++i) {
    out.rows.push_back(std::string(list.word(i)) + "=" + std::to_string(list.count(i)));
  }
  return out;
}

void expect_same(const Outcome& a, const Outcome& b, const std::string& what) {
  EXPECT_EQ(a.counters.num_car, b.counters.num_car) << what;
  EXPECT_EQ(a.counters.car_significatif, b.counters.car_significatif) << what;
  EXPECT_EQ(a.counters.num_LF, b.counters.num_LF) << what;
  EXPECT_EQ(a.counters.num_CR, b.counters.num_CR) << what;
  EXPECT_EQ(a.counters.nb_mot, b.counters.nb_mot) << what;
  EXPECT_EQ(a.rows, b.rows) << what;
}

// Random bytes over all 256 values, or mostly word bytes with a few breaks
// so that words run long and cross the 64-byte chunks of the vector code.
std::string random_bytes(std::mt19937& rng, size_t n, bool wordy) {
  std::string s(n, '\0');
  for (char& c : s) {
    const unsigned r = rng();
    // When wordy, seven draws in eight pick one of the eight listed bytes by r % 8. The rest take
    // the low byte of r.
    c = static_cast<char>(wordy && (r >> 8) % 8 != 0 ? "aZ_.9\xe9Gq"[r % 8] : r & 0xFF);
  }
  return s;
}

TEST(ByteScanTest, VectorLevelsMatchScalarOnRandomBytes) {
  std::mt19937 rng(7);
  // Sizes sit around 16, 32 and 64 bytes, the widths of SSE and AVX2 registers and of the chunks.
  // 0 and 70000 add an empty input and one spanning many chunks.
  for (size_t n : {0, 1, 15, 16, 31, 32, 63, 64, 65, 127, 1000, 70000}) {
    for (bool wordy : {false, true}) {
      const std::string bytes = random_bytes(rng, n, wordy);
      for (bool words : {false, true}) {
        // Each vector level is checked against the scalar level fed the same bytes in one piece,
        // with and without word cutting.
        const Outcome reference = count_in_pieces(ScanLevel::scalar, bytes, {}, words);
        for (ScanLevel level : supported_levels()) {
          expect_same(count_in_pieces(level, bytes, {}, words), reference,
                      std::string(scan_level_name(level)) + " n=" + std::to_string(n));
        }
      }
    }
  }
}

TEST(ByteScanTest, EverySplitGivesTheSameResult) {
  std::mt19937 rng(11);
  // Long enough to hold whole 64-byte chunks on both sides of most splits.
  const std::string bytes = random_bytes(rng, 200, true) + " long_word_crossing_everything" +
                            random_bytes(rng, 150, false) + "tail_word_at_the_end";
  const Outcome whole = count_in_pieces(ScanLevel::scalar, bytes, {});
  for (ScanLevel level : supported_levels()) {
    // Cuts run from 0 to the full size inclusive, so an empty first or last feed is tried as well.
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
      expect_same(count_in_pieces(level, bytes, {cut}), whole,
                  std::string(scan_level_name(level)) + " cut=" + std::to_string(cut));
    }
    // Also one byte per feed, where every word crosses blocks.
    std::vector<size_t> every;
    for (size_t i = 1; i < bytes.size(); ++i) every.push_back(i);
    expect_same(count_in_pieces(level, bytes, every), whole, scan_level_name(level));
  }
}

TEST(ByteScanTest, SmallExamples) {
  const struct {
    std::string bytes;
    std::vector<std::string> rows;
    int64_t significant;
  } cases[] = {
      {"a b", {"a=1", "b=1"}, 2},          // b ends the entry: a word too
      {"a b ", {"a=1", "b=1"}, 2},
      {"end. ", {"end.=1"}, 4},            // the full stop belongs to the word
      {"3.14 ", {"3.14=1"}, 4},
      {"\xC9t\xE9 ", {"t\xE9=1"}, 2},      // É breaks words, é does not
      {"a+b", {"a=1", "b=1"}, 3},
      {"Le le les LE ", {"Le=3", "les=1"}, 9},
      {"\xE9t\xE9 \xC9t\xE9 ", {"\xE9t\xE9=1", "t\xE9=1"}, 5},
      {"\r\n\n", {}, 0},
      {"", {}, 0},
  };
  // The significant count leaves out spaces and line ends: "Le le les LE " gives 9 for its nine
  // letters. "a+b" gives 3, so '+' is significant even though it breaks words.
  for (const auto& c : cases) {
    for (ScanLevel level : supported_levels()) {
      const Outcome out = count_in_pieces(level, c.bytes, {});
      EXPECT_EQ(out.rows, c.rows) << c.bytes << " " << scan_level_name(level);
      EXPECT_EQ(out.counters.car_significatif, c.significant) << c.bytes;
      EXPECT_EQ(out.counters.num_car, static_cast<int64_t>(c.bytes.size()));
    }
  }
}

TEST(ByteScanTest, LineEndsAndWordCount) {
  for (ScanLevel level : supported_levels()) {
    // "four" is ended by the closing CR, giving four words. "one two", with no byte after it,
    // still counts two.
    const Outcome out = count_in_pieces(level, "one\r\ntwo\nthree four\r", {});
    EXPECT_EQ(out.counters.num_CR, 2);
    EXPECT_EQ(out.counters.num_LF, 2);
    EXPECT_EQ(out.counters.nb_mot, 4);
    EXPECT_EQ(count_in_pieces(level, "one two", {}).counters.nb_mot, 2);
    // With no word list, nb_mot stays 0: words are counted only when a list is given.
    const Outcome no_words = count_in_pieces(level, "one two ", {}, false);
    EXPECT_EQ(no_words.counters.nb_mot, 0);
    EXPECT_TRUE(no_words.rows.empty());
  }
}

}  // namespace
}  // namespace kestrino
