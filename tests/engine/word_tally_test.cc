#include "engine/word_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrino {
namespace {

std::vector<std::string> rows(const Tlist_Mot& list) {
  std::vector<std::string> out;
  for (const T_Un_Mot& e : list.entries()) out.push_back(e.Mot + "=" + std::to_string(e.Count));
  return out;
}

TEST(WordTallyTest, EqualityAndOrder) {
  const struct {
    std::vector<std::string> added;
    std::vector<std::string> rows;
  } cases[] = {
      {{"Le", "le", "les", "LE"}, {"Le=3", "les=1"}},
      {{"\xE9t\xE9", "\xC9t\xE9"}, {"\xE9t\xE9=1", "\xC9t\xE9=1"}},  // accents not folded
      {{"fin", "fins", "FIN"}, {"fin=2", "fins=1"}},
      {{"b", "a", "B", "a", "A"}, {"b=2", "a=3"}},  // order of first appearance
      {{"@", "`"}, {"@=1", "`=1"}},                 // only a-z fold, not their neighbours
      {{"[", "{"}, {"[=1", "{=1"}},
      {{std::string("a\0", 2), "a", "A"}, {std::string("a\0=1", 4), "a=2"}},
      // Same first 16 bytes, different after: told apart by the full compare.
      {{"abcdefghijklmnopX", "ABCDEFGHIJKLMNOPy", "abcdefghijklmnopx"},
       {"abcdefghijklmnopX=2", "ABCDEFGHIJKLMNOPy=1"}},
      {{"abcdefghijklmnop", "abcdefghijklmnopq"}, {"abcdefghijklmnop=1", "abcdefghijklmnopq=1"}},
  };
  for (const auto& c : cases) {
    Tlist_Mot list;
    for (const std::string& w : c.added) list.Add_mot(w);
    EXPECT_EQ(rows(list), c.rows);
  }
}

TEST(WordTallyTest, EntryFields) {
  Tlist_Mot list;
  EXPECT_TRUE(list.empty());
  list.Add_mot("Begin");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Mot, "Begin");
  EXPECT_EQ(list[0].Count, 1);
  EXPECT_EQ(list[0].Match_pos, 0);
  EXPECT_EQ(list[0].Len, 5);
  list.Add_mot_times("BEGIN", 11);
  EXPECT_EQ(list[0].Count, 12);
}

TEST(WordTallyTest, CountsStayExactWhenReadsAndWritesInterleave) {
  // Repeats are held back in the index until the entries are read; reads,
  // direct writes (as the dictionary matcher makes) and growth must not lose any.
  Tlist_Mot list;
  list.Add_mot("x");
  list.Add_mot("X");
  EXPECT_EQ(list[0].Count, 2);
  list[0].Count += 10;
  list.Add_mot("x");
  for (int i = 0; i < 5000; ++i) list.Add_mot("w" + std::to_string(i));  // grows the index
  list.Add_mot("x");
  EXPECT_EQ(list.entries().front().Count, 14);
  EXPECT_EQ(list.size(), 5001u);
}

TEST(WordTallyTest, ManyDistinctWordsKeepOrderAndCounts) {
  // Enough to make the index grow many times, with words of every length.
  Tlist_Mot list;
  auto word = [](int i) { return "w" + std::to_string(i) + std::string(i % 23, 'x'); };
  const int n = 100000;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < n; ++i) list.Add_mot(round == 0 ? word(i) : std::string("W") + word(i).substr(1));
  ASSERT_EQ(list.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; i += 997) {
    EXPECT_EQ(list[i].Mot, word(i));
    EXPECT_EQ(list[i].Count, 2);
  }
}

TEST(WordTallyTest, FoldedHashIgnoresOnlyAsciiCase) {
  EXPECT_EQ(folded_hash("hello_World.1"), folded_hash("HELLO_world.1"));
  EXPECT_EQ(folded_hash("a-very-long-word-beyond-sixteen"), folded_hash("A-VERY-LONG-WORD-BEYOND-SIXTEEN"));
  EXPECT_TRUE(words_equal("abc", "ABC"));
  EXPECT_FALSE(words_equal("abc", "abcd"));
  EXPECT_FALSE(words_equal("\xE9", "\xC9"));
}

}  // namespace
}  // namespace kestrino
