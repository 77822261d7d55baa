#include "engine/words/word_tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/words/folded_key.h"
#include "platform/ascii_case.h"

namespace kestrino {
namespace {

std::vector<std::string> rows(const Tlist_Mot& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.size(); ++i) out.push_back(std::string(list.word(i)) + "=" + std::to_string(list.count(i)));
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
  EXPECT_FALSE(list.empty());
  EXPECT_EQ(list.word(0), "Begin");
  EXPECT_EQ(list.count(0), 1);
  EXPECT_EQ(list.len(0), 5);
  list.Add_mot_times("BEGIN", 11);
  EXPECT_EQ(list.count(0), 12);
  list.Add_mot("next");
  // Counts are 64-bit, like the run's counters.
  list.add_count(1, int64_t{1} << 40);
  EXPECT_EQ(list.count(1), (int64_t{1} << 40) + 1);
}

TEST(WordTallyTest, CountsStayExactWhenReadsAndWritesInterleave) {
  // Reads, direct writes (as the dictionary matcher makes) and growth of
  // the index and of the word storage must not lose any count nor move any word.
  Tlist_Mot list;
  list.Add_mot("x");
  list.Add_mot("X");
  EXPECT_EQ(list.count(0), 2);
  const std::string_view first = list.word(0);
  list.add_count(0, 10);
  list.Add_mot("x");
  for (int i = 0; i < 5000; ++i) list.Add_mot("w" + std::to_string(i));  // grows the index
  list.Add_mot(std::string(100000, 'y'));  // a word larger than a block of storage
  list.Add_mot("x");
  EXPECT_EQ(list.count(0), 14);
  EXPECT_EQ(list.word(0).data(), first.data());
  EXPECT_EQ(list.size(), 5002u);
  EXPECT_EQ(list.word(5001), std::string(100000, 'y'));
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
    EXPECT_EQ(list.word(i), word(i));
    EXPECT_EQ(list.count(i), 2);
  }
}

// The rule written plainly: a map from the word with a-z folded to its
// entry, entries in order of first appearance with their first spelling.
class PlainTally {
 public:
  void add(const std::string& w, int64_t times) {
    std::string key = w;
    for (char& c : key) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    const auto [at, fresh] = index_.emplace(std::move(key), rows_.size());
    if (fresh) {
      rows_.emplace_back(w, times);
    } else {
      rows_[at->second].second += times;
    }
  }
  const std::vector<std::pair<std::string, int64_t>>& rows() const { return rows_; }

 private:
  std::unordered_map<std::string, size_t> index_;
  std::vector<std::pair<std::string, int64_t>> rows_;
};

void expect_same_rows(const Tlist_Mot& list, const PlainTally& plain) {
  ASSERT_EQ(list.size(), plain.rows().size());
  for (size_t i = 0; i < list.size(); ++i) {
    ASSERT_EQ(list.word(i), plain.rows()[i].first) << "entry " << i;
    ASSERT_EQ(list.count(i), plain.rows()[i].second) << "entry " << i;
  }
}

TEST(WordTallyTest, MillionDistinctWordsAgreeWithPlainTally) {
  // A million distinct words, each met again later under another case and
  // sometimes in bulk, with lengths on both sides of 16 bytes and long words
  // that share their first 16 bytes: order, first spelling and counts.
  std::mt19937 rng(16);
  auto word = [](size_t i) {
    std::string w = "w" + std::to_string(i * 2654435761u % 1000003);
    if (i % 7 == 0) w = "shared_head_0123" + w;
    if (i % 5 == 0) w += "_Tail";
    return w;
  };
  auto other_case = [](std::string w) {
    for (char& c : w) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return w;
  };
  Tlist_Mot list;
  PlainTally plain;
  constexpr size_t kWords = 1000000;
  for (size_t i = 0; i < kWords; ++i) {
    const std::string w = word(i);
    list.Add_mot(w);
    plain.add(w, 1);
    if (i % 3 == 0) {  // an earlier word again, under another spelling
      const std::string again = other_case(word(rng() % (i + 1)));
      const int64_t times = (i % 9 == 0) ? 1 + static_cast<int64_t>(rng() % 1000) : 1;
      list.Add_mot_times(again, times);
      plain.add(again, times);
    }
  }
  expect_same_rows(list, plain);
}

TEST(WordTallyTest, SpellingsShownApartFromKeysSurviveGrowthAndJoins) {
  // Entries looked up by one key and shown with another spelling, here and
  // there among plain ones, past the first few tens of thousands of entries,
  // in two lists of which one takes the other: every row shows its own
  // spelling, or its key when it has none.
  const auto key = [](size_t i) { return "k" + std::to_string(i); };
  const auto spelling = [](size_t i) { return "S" + std::to_string(i) + (i % 2 ? "_longer_than_sixteen" : ""); };
  const auto has_spelling = [](size_t i) { return i % 97 == 0 || i % 65536 < 3 || i % 65536 > 65533; };
  constexpr size_t kFirst = 140000, kSecond = 70000;
  Tlist_Mot first, second;
  for (size_t i = 0; i < kFirst; ++i) first.Add_keyed(key(i), has_spelling(i) ? spelling(i) : key(i), 1);
  // The second list's entries start where the first's end, so a joined
  // entry keeps its number and its spelling or lack of one.
  for (size_t i = kFirst; i < kFirst + kSecond; ++i) second.Add_keyed(key(i), has_spelling(i) ? spelling(i) : key(i), 2);
  for (size_t i = 0; i < kSecond; i += 1000) second.Add_keyed(key(i), "ignored", 5);  // met before in the first
  first.Take_all_of(second);
  ASSERT_EQ(first.size(), kFirst + kSecond);
  EXPECT_TRUE(second.empty());
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first.key(i), key(i)) << "entry " << i;
    ASSERT_EQ(first.word(i), has_spelling(i) ? spelling(i) : key(i)) << "entry " << i;
    ASSERT_EQ(first.count(i), (i < kFirst ? 1 : 2) + (i < kSecond && i % 1000 == 0 ? 5 : 0)) << "entry " << i;
  }
}

TEST(WordTallyTest, SharesSplitTheEntriesAndFindThemAsAddsDo) {
  const auto key_of = [](std::string_view w) {
    return folded_key(reinterpret_cast<const uint8_t*>(w.data()), w.size());
  };
  // Lists on both sides of the index's growth, and one of words that all
  // look first in the last slot of a new list's index: they wrap round to
  // its start.
  std::vector<std::vector<std::string>> lists;
  for (const size_t size : {0, 1, 700, 768, 769, 100000}) {
    lists.emplace_back();
    for (size_t i = 0; i < size; ++i) lists.back().push_back("w" + std::to_string(i));
  }
  lists.emplace_back();
  for (size_t i = 0; lists.back().size() < 5; ++i) {
    const std::string w = "w" + std::to_string(i);
    if (Tlist_Mot::share_of(key_of(w), Tlist_Mot::kMaxShareBits) + 1 == size_t{1} << Tlist_Mot::kMaxShareBits) {
      lists.back().push_back(w);
    }
  }
  for (const std::vector<std::string>& words : lists) {
    Tlist_Mot list;
    for (const std::string& w : words) list.Add_mot(w);
    for (const unsigned bits : {1u, 6u, Tlist_Mot::kMaxShareBits}) {
      SCOPED_TRACE(testing::Message() << words.size() << " entries, " << bits << " bits");
      std::vector<int> visits(words.size(), 0);
      for (size_t share = 0; share < (size_t{1} << bits); ++share) {
        list.visit_share(bits, share, [&](size_t i) {
          ++visits[i];
          EXPECT_EQ(Tlist_Mot::share_of(key_of(list.word(i)), bits), share);
        });
      }
      EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), static_cast<std::ptrdiff_t>(words.size()));
    }
    for (size_t i = 0; i < words.size(); i += 97) {
      std::string other_case = words[i];
      other_case[0] = 'W';
      EXPECT_EQ(list.find(other_case, key_of(other_case)), static_cast<int64_t>(i));
    }
    EXPECT_EQ(list.find("x", key_of("x")), -1);
  }
}

TEST(WordTallyTest, FoldedHashIgnoresOnlyAsciiCase) {
  const auto hash = [](std::string_view w) {
    return folded_key(reinterpret_cast<const uint8_t*>(w.data()), w.size()).hash;
  };
  EXPECT_EQ(hash("hello_World.1"), hash("HELLO_world.1"));
  EXPECT_EQ(hash("a-very-long-word-beyond-sixteen"), hash("A-VERY-LONG-WORD-BEYOND-SIXTEEN"));
  EXPECT_TRUE(ascii_iequal("abc", "ABC"));
  EXPECT_FALSE(ascii_iequal("abc", "abcd"));
  EXPECT_FALSE(ascii_iequal("\xE9", "\xC9"));
}

}  // namespace
}  // namespace kestrino
