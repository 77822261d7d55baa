/*
 * Checks that a dictionary file is split into entries by its line rules and that the matcher
 * counts each entry in scanned bytes. load_bytes writes the bytes to a temporary file and loads
 * them through Lecture_du_dictionnaire, counting its per-line callbacks. DictionaryMatcher and
 * DictionaryAutomaton are fed bytes, in one or more calls. Counts and match positions are read
 * from the list only after sync_entries. The random tests compare them with naive_check, which
 * applies the matching rule one entry at a time, after every piece of data.
 */
#include "engine/dictionary.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/dictionary_automaton.h"
#include "platform/io_error.h"
#include "temp_dir.h"

namespace kestrino {
namespace {

// The matching rule applied one entry at a time: the reference the
// automaton must agree with.
void naive_check(Tlist_Mot& list, uint8_t b) {
  // Each entry keeps its own match position, and only the byte at that position is compared. A
  // mismatch restarts the entry at 0 without trying the byte again at position 0. Scanning "aab"
  // for "ab" therefore finds nothing: a goes to 1, a fails back to 0, and b is not 'a'.
  for (size_t e = 0; e < list.size(); ++e) {
    const int64_t pos = list.match_pos(e);
    if (static_cast<uint8_t>(list.word(e)[pos]) == b) {
      // A completed match counts once and restarts at 0, so matches never overlap. "aa" over
      // "aaaa" counts 2.
      if (pos + 1 == list.len(e)) {
        list.add_count(e, 1);
        list.set_match_pos(e, 0);
      } else {
        list.set_match_pos(e, pos + 1);
      }
    } else {
      list.set_match_pos(e, 0);
    }
  }
}

// Holds what one load gives: the returned status, the entries, and how many times the per-line
// callback ran.
struct Loaded {
  DictionaryStatus status;
  Tlist_Mot list;
  int lines = 0;
};

Loaded load_bytes(const std::string& bytes) {
  TempDir dir;
  // Starts as missing; the call's result always replaces it.
  Loaded out{DictionaryStatus::missing, Tlist_Mot(), 0};
  // The temporary folder is removed when the function returns, after the list has been filled.
  out.status = Lecture_du_dictionnaire(dir.write("dico.txt", bytes), out.list, [&] { ++out.lines; });
  return out;
}

struct Expected {
  std::string mot;
  int64_t count;
};

// In the expected counts, each dictionary line gives its entry 1 before scanning. "a\nbc" scanned
// with "bc" gives a:1 and bc:1+1. A line that differs from an earlier one only in case joins that
// entry and adds 1, keeping the first spelling: "Le\nle" gives Le:2. Matching is byte-exact, so
// "Le LE lE" adds only 1. A lone CR is dropped rather than ending a line, so "ab\rcd\r" is the
// single entry "abcd". Nothing after Ctrl-Z is read, and empty lines make no entry.
TEST(DictionaryTest, LineRulesAndMatchingExamples) {
  const struct {
    const char* what;
    std::string dictionary;
    std::vector<std::string> scanned_files;
    std::vector<Expected> entries;
  } cases[] = {
      {"aa in aaaa", "aa\n", {"aaaa"}, {{"aa", 3}}},
      {"aa in aaa", "aa\n", {"aaa"}, {{"aa", 2}}},
      {"ab in aab", "ab\n", {"aab"}, {{"ab", 1}}},
      {"abc in ababc", "abc\n", {"ababc"}, {{"abc", 1}}},
      {"inside words", "le\n", {"table lettre"}, {{"le", 3}}},
      {"Le/le: scanned le", "Le\nle\n", {"le"}, {{"Le", 2}}},
      {"Le/le: scanned Le", "Le\r\nle\r\n", {"Le LE lE"}, {{"Le", 3}}},
      {"trailing space", "le \n", {"le le"}, {{"le ", 2}}},
      {"CR-only file", "ab\rcd\r", {"abcd ab cd"}, {{"abcd", 2}}},
      {"Ctrl-Z after line 1", std::string("ab\n\x1a") + "cd\n", {"ab cd"}, {{"ab", 2}}},
      {"Ctrl-Z mid-line", std::string("ab\x1a") + "cd", {"ab"}, {{"ab", 2}}},
      {"split across files", "hello\n", {"say hel", "lo there"}, {{"hello", 2}}},
      {"split over 3 files", "hello\n", {"he", "l", "lo"}, {{"hello", 2}}},
      {"empty lines", "\n\r\n\r\r\nx\n\n", {"x"}, {{"x", 2}}},
      {"no last line end", "a\nbc", {"bc"}, {{"a", 1}, {"bc", 2}}},
      {"empty file", "", {"anything"}, {}},
      {"bytes above 127", "\xe9t\xe9\n", {"\xe9t\xe9 \xc9T\xc9"}, {{"\xe9t\xe9", 2}}},
      {"prefix words", "ab\nabc\nb\n", {"abcab"}, {{"ab", 3}, {"abc", 2}, {"b", 3}}},
      {"NUL and tab kept", std::string("a\0b\t\n", 5), {std::string("a\0b\t", 4)},
       {{std::string("a\0b\t", 4), 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded d = load_bytes(c.dictionary);
    ASSERT_EQ(d.status, DictionaryStatus::loaded);
    {
      DictionaryMatcher matcher(d.list);
      for (const std::string& f : c.scanned_files) {
        matcher.feed(reinterpret_cast<const uint8_t*>(f.data()), f.size());
      }
      // Counts in d.list are compared only after this call.
      matcher.sync_entries();
    }
    ASSERT_EQ(d.list.size(), c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(d.list.word(i), c.entries[i].mot);
      EXPECT_EQ(d.list.count(i), c.entries[i].count);
      // len must equal the stored word's size, so removed CR bytes and line ends are not counted
      // in it.
      EXPECT_EQ(d.list.len(i), static_cast<int64_t>(c.entries[i].mot.size()));
    }
  }
}

// The callback also runs for empty lines and for a last line with no line end. "a\n\nb" gives 3. A
// lone CR ends nothing, so "\r\r\n" gives 1. Ctrl-Z stops everything after it, so "\x1aa\n" gives
// 0.
TEST(DictionaryTest, AfterLineRunsForEveryLineEmptyOrNot) {
  const struct {
    std::string bytes;
    int lines;
  } cases[] = {
      {"", 0},        {"a", 1},       {"a\n", 1},     {"a\n\nb", 3},
      {"a\r\n\r\n", 2}, {"\r", 1},    {"\r\r\n", 1},  {std::string("a\n\x1a" "b\n"), 1},
      {std::string("\x1a" "a\n"), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(load_bytes(c.bytes).lines, c.lines) << c.bytes;
  }
}

TEST(DictionaryTest, MissingFileOrFolderIsMissing) {
  TempDir dir;
  Tlist_Mot list;
  int lines = 0;
  auto count = [&] { ++lines; };
  // The second call passes the folder itself: a folder counts as missing, like an absent path.
  EXPECT_EQ(Lecture_du_dictionnaire(dir.path() + "/absent.txt", list, count), DictionaryStatus::missing);
  EXPECT_EQ(Lecture_du_dictionnaire(dir.path(), list, count), DictionaryStatus::missing);
  // Neither call adds an entry or runs the callback.
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(lines, 0);
}

TEST(DictionaryTest, ReadErrorThrows) {
  // Exists as a regular file, but reading it fails with EIO.
  Tlist_Mot list;
  EXPECT_THROW(Lecture_du_dictionnaire("/proc/self/mem", list, nullptr), IoError);
}

TEST(DictionaryTest, LinesHaveNoLengthLimit) {
  // 3 MiB + 7 bytes. The 'y' at 70000 makes a block joined in the wrong place show up.
  std::string word(3 * 1024 * 1024 + 7, 'x');
  word[70000] = 'y';  // a line spanning several read blocks
  // The CRLF ends the first line and is not kept in it. "short" has no line end and still becomes
  // an entry.
  Loaded d = load_bytes(word + "\r\nshort");
  ASSERT_EQ(d.list.size(), 2u);
  EXPECT_EQ(d.list.word(0), word);
  EXPECT_EQ(d.list.word(1), "short");
}

// Length is uniform in 1..max_len; each byte is picked uniformly from the alphabet, so a repeated
// letter is picked more often.
std::string random_word(std::mt19937& rng, const std::string& alphabet, size_t max_len) {
  std::uniform_int_distribution<size_t> len(1, max_len);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string w(len(rng), '\0');
  for (char& c : w) c = alphabet[pick(rng)];
  return w;
}

// Both ends are included: 0..255 gives all 256 byte values, NUL among them.
std::string byte_range(int from, int to) {
  std::string s;
  for (int b = from; b <= to; ++b) s.push_back(static_cast<char>(b));
  return s;
}

// Adds the same sequence of 1..60 words to both lists, so entry e in one matches entry e in the
// other.
void fill_both(std::mt19937& rng, const std::string& alphabet, Tlist_Mot& fast, Tlist_Mot& ref) {
  std::uniform_int_distribution<int> words(1, 60), coin(0, 3);
  std::vector<std::string> made;
  const int n = words(rng);
  for (int i = 0; i < n; ++i) {
    std::string w = random_word(rng, alphabet, 6);
    // Often a prefix or an extension of an earlier word.
    if (!made.empty() && coin(rng) == 0) {
      const std::string& base = made[rng() % made.size()];
      w = coin(rng) < 2 ? base.substr(0, 1 + rng() % base.size()) : base + w.substr(0, 2);
    }
    made.push_back(w);
    fast.Add_mot(w);
    ref.Add_mot(w);
  }
}

void expect_same(const Tlist_Mot& fast, const Tlist_Mot& ref) {
  ASSERT_EQ(fast.size(), ref.size());
  for (size_t e = 0; e < ref.size(); ++e) {
    ASSERT_EQ(fast.count(e), ref.count(e)) << "entry " << e << " '" << ref.word(e) << "'";
    // Comparing match positions, not only counts, checks the partial match each entry carries into
    // the next piece.
    ASSERT_EQ(fast.match_pos(e), ref.match_pos(e)) << "entry " << e << " '" << ref.word(e) << "'";
  }
}

// Random dictionaries and data over small alphabets (many repeats and
// partial matches), high bytes and the full byte range; the data fed in
// random splits, with the counts compared after every split.
TEST(DictionaryTest, AgreesWithPerEntryReference) {
  const std::string alphabets[] = {"ab", "abc", "aA", "\x80\xff" "a", byte_range(0, 255),
                                   byte_range(200, 255) + "xyz"};
  // A fixed seed makes every round reproducible.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 300; ++round) {
    const std::string& alphabet = alphabets[round % std::size(alphabets)];
    SCOPED_TRACE("round " + std::to_string(round));
    Tlist_Mot fast, ref;
    fill_both(rng, alphabet, fast, ref);
    // Every third round a tiny cache, so that it is dropped and rebuilt mid-stream.
    const size_t cache = round % 3 == 0 ? 4096 : DictionaryAutomaton::kDefaultCacheLimit;
    DictionaryAutomaton automaton(fast, cache);
    const std::string data = random_word(rng, alphabet, 4000);
    size_t done = 0;
    while (done < data.size()) {
      // rng() % 300 can be 0, so empty feeds are tested too.
      const size_t part = std::min<size_t>(data.size() - done, rng() % 300);
      automaton.feed(reinterpret_cast<const uint8_t*>(data.data()) + done, part);
      for (size_t i = done; i < done + part; ++i) naive_check(ref, static_cast<uint8_t>(data[i]));
      done += part;
      automaton.sync_entries();
      expect_same(fast, ref);
      // The ASSERTs inside expect_same leave only that helper, so the whole test is left here at
      // the first failure.
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(DictionaryTest, ByteByByteAgreesWithReference) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    Tlist_Mot fast, ref;
    fill_both(rng, "abca ", fast, ref);
    DictionaryMatcher matcher(fast);
    const std::string data = random_word(rng, "abca ", 2000);
    for (char c : data) {
      // Check_dico takes one byte per call instead of a block.
      matcher.Check_dico(static_cast<uint8_t>(c));
      naive_check(ref, static_cast<uint8_t>(c));
    }
    matcher.sync_entries();
    expect_same(fast, ref);
  }
}

TEST(DictionaryTest, CacheLimitIsKeptAndCountsSurviveFlushes) {
  Tlist_Mot fast, ref;
  std::mt19937 rng(99);
  for (int i = 0; i < 400; ++i) {
    const std::string w = random_word(rng, "abcd", 8);
    fast.Add_mot(w);
    ref.Add_mot(w);
  }
  // 400 words of up to 8 bytes over 200000 bytes of data must outgrow a 64 KiB cache. This forces
  // at least one flush, whose counts must still match the reference.
  DictionaryAutomaton automaton(fast, 64 * 1024);
  const std::string data = random_word(rng, "abcd", 200000);
  automaton.feed(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  for (char c : data) naive_check(ref, static_cast<uint8_t>(c));
  automaton.sync_entries();
  expect_same(fast, ref);
  EXPECT_GT(automaton.cache_flushes(), 0u);
  // The cache may exceed its limit by at most 1024 bytes.
  EXPECT_LE(automaton.cache_bytes(), 64u * 1024 + 1024);
}

}  // namespace
}  // namespace kestrino
