// The tallies of an entry's parts joined on many threads against joining
// them one after another: the same rows, in the same order, with the same
// spellings and counts, whatever the threads.
#include "engine/words/tally_join.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/thread_start.h"
#include "engine/words/word_tally.h"

namespace kestrino {
namespace {

struct Row {
  std::string key, word;
  int64_t count;
  bool operator==(const Row&) const = default;
};

std::vector<Row> rows(const Tlist_Mot& list) {
  std::vector<Row> out;
  for (size_t i = 0; i < list.size(); ++i) out.push_back({std::string(list.key(i)), std::string(list.word(i)), list.count(i)});
  return out;
}

// A word of the vocabulary in a random case of a-z: short ones, ones past
// the 16 bytes an entry holds, and some that differ only in their tail.
std::string spelling_of(size_t n, std::mt19937& rng) {
  std::string w = "w" + std::to_string(n);
  if (n % 7 == 0) w += "_longer_than_an_entry_holds";
  if (n % 11 == 0) w = "abcdefghijklmnop" + std::to_string(n);
  for (char& c : w) {
    if (c >= 'a' && c <= 'z' && rng() % 3 == 0) c = static_cast<char>(c - 32);
  }
  return w;
}

// The same lists, made twice from the same seed: `into` holding earlier
// words, and the parts' tallies. Words are drawn mostly from a few, now and
// then from the whole vocabulary, so parts share most words and each also
// holds some of its own; some entries show a spelling apart from their key,
// as the UTF-8 mode's do.
struct Lists {
  Tlist_Mot into;
  std::vector<std::unique_ptr<Tlist_Mot>> parts;

  Lists(unsigned seed, size_t part_count, size_t adds, size_t vocabulary) {
    std::mt19937 rng(seed);
    const auto add = [&](Tlist_Mot& list) {
      const size_t n = rng() % 4 ? rng() % 50 : rng() % vocabulary;
      const std::string spelling = spelling_of(n, rng);
      if (n % 5 == 0) {
        list.Add_keyed("K" + std::to_string(n), spelling, 1 + rng() % 3);
      } else {
        list.Add_mot(spelling);
      }
    };
    for (size_t i = 0; i < adds / 4; ++i) add(into);
    for (size_t p = 0; p < part_count; ++p) {
      parts.push_back(std::make_unique<Tlist_Mot>());
      for (size_t i = 0; i < adds; ++i) add(*parts.back());
    }
  }
  std::vector<Tlist_Mot*> pointers() const {
    std::vector<Tlist_Mot*> out;
    for (const auto& p : parts) out.push_back(p.get());
    return out;
  }
};

TEST(TallyJoinTest, GivesWhatJoiningOneAfterAnotherGives) {
  struct Case {
    size_t parts, adds, vocabulary;
  };
  // No part; parts smaller than the shares, so most shares are empty; and
  // parts large enough that their indexes grow many times over.
  const Case cases[] = {{0, 10, 10}, {1, 100, 1000}, {2, 5, 20}, {3, 2000, 300},
                        {7, 3000, 5000}, {4, 60000, 200000}};
  for (const Case& c : cases) {
    for (const unsigned threads : {1u, 2u, 3u, 8u, 16u}) {
      SCOPED_TRACE(testing::Message() << c.parts << " parts of " << c.adds << " adds, " << threads << " threads");
      Lists expected(c.parts, c.parts, c.adds, c.vocabulary);
      for (const auto& p : expected.parts) expected.into.Take_all_of(*p);
      Lists got(c.parts, c.parts, c.adds, c.vocabulary);
      join_tallies(got.into, got.pointers(), threads);
      ASSERT_EQ(rows(got.into), rows(expected.into));
      for (const auto& p : got.parts) EXPECT_TRUE(p->empty());
    }
  }
}

TEST(TallyJoinTest, ThreadsThatCannotStartAreDoneWithout) {
  set_thread_start_hook([] { return false; });
  Lists expected(5, 5, 3000, 5000);
  for (const auto& p : expected.parts) expected.into.Take_all_of(*p);
  Lists got(5, 5, 3000, 5000);
  join_tallies(got.into, got.pointers(), 8);
  set_thread_start_hook(nullptr);
  EXPECT_EQ(rows(got.into), rows(expected.into));
}

TEST(TallyJoinTest, StopsAtTheDistinctWordLimit) {
  struct LowLimit {
    LowLimit() { set_distinct_word_limit(100); }
    ~LowLimit() { set_distinct_word_limit(kMaxDistinctWords); }
  };
  const std::unique_ptr<Tlist_Mot> into = [] {
    const LowLimit low;  // a list takes the limit it is made with
    return std::make_unique<Tlist_Mot>();
  }();
  // 60 words a part, 20 of them also in the part before: 140 in all.
  std::vector<std::unique_ptr<Tlist_Mot>> parts;
  std::vector<Tlist_Mot*> pointers;
  for (size_t p = 0; p < 3; ++p) {
    parts.push_back(std::make_unique<Tlist_Mot>());
    pointers.push_back(parts.back().get());
    for (size_t i = p * 40; i < p * 40 + 60; ++i) parts.back()->Add_mot("w" + std::to_string(i));
  }
  EXPECT_THROW(join_tallies(*into, pointers, 4), TooManyWords);
  EXPECT_EQ(into->size(), 100u);
}

}  // namespace
}  // namespace kestrino
