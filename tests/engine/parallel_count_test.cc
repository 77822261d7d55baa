// The counter on several threads against ByteCounter fed one entry after
// the other: random entries, random block sizes and job counts, and the same
// counters, words (order, first spelling, counts) and dictionary state.
#include "engine/parallel_count.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/dictionary.h"
#include "engine/file_counter.h"
#include "engine/run_control.h"
#include "temp_dir.h"

namespace kestrino {
namespace {

// missing has no file on disk. read_fails opens the test folder itself, which opens but cannot be
// read.
enum class Kind { file, missing, read_fails };

struct Entry {
  Kind kind = Kind::file;
  std::string bytes;
};

// Words in several spellings, bytes outside both classes, line ends, and
// now and then a word longer than the blocks, so that blocks must carry it.
std::string random_text(std::mt19937& rng, size_t size, size_t long_word) {
  // Tokens cover several spellings of one word, bytes above 127, punctuation inside words and
  // every line end.
  static const char* const kTokens[] = {"ab",   "AB",   "Ab", "aB",        "b",  "a",   "\xe9t\xe9",
                                        "\xc9t\xe9", "x.y", "3.14", "end.", "_k",  " ",  "  ",
                                        "\r\n", "\n",   "\r", "\t",        ";",  "a\xe2" "b", "\xb5m"};
  std::string out;
  while (out.size() < size) {
    // About one time in fifty, a run of 1..long_word copies of a single letter, so a word can span
    // several blocks or parts.
    if (rng() % 50 == 0) {
      out.append(1 + rng() % long_word, "ab"[rng() % 2]);
    } else {
      out += kTokens[rng() % std::size(kTokens)];
    }
  }
  return out;
}

void expect_same(const RunCounters& a, const RunCounters& b) {
  EXPECT_EQ(a.num_car, b.num_car);
  EXPECT_EQ(a.car_significatif, b.car_significatif);
  EXPECT_EQ(a.num_LF, b.num_LF);
  EXPECT_EQ(a.num_CR, b.num_CR);
  EXPECT_EQ(a.file_count, b.file_count);
  EXPECT_EQ(a.nb_mot, b.nb_mot);
}

void expect_same(const Tlist_Mot& a, const Tlist_Mot& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a.word(i), b.word(i)) << "entry " << i;
    EXPECT_EQ(a.count(i), b.count(i)) << a.word(i);
  }
}

// Compares word and count of every dictionary entry, in order.
void expect_same(const DictionaryList& a, const DictionaryList& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a.word(i), b.word(i)) << "entry " << i;
    EXPECT_EQ(a.count(i), b.count(i)) << a.word(i);
  }
}

// Both runs of a case start from an empty dictionary and fill it from this same list, so their
// entries line up.
void fill_dictionary(DictionaryList& list) {
  for (const char* w : {"ab", "AB", "aa", "b a", "\xe9t", "ba\r", "a", "end.\n"}) list.add_line(w);
}

// What one run gives: per-entry results in delivery order and the totals.
struct Results {
  std::vector<size_t> order;
  std::vector<CountedEntry> entries;
  RunCounters totals;
  Tlist_Mot words;
  DictionaryList dictionary;
};

class ParallelCountTest : public ::testing::Test {
 protected:
  void make_entries(std::mt19937& rng, size_t count, size_t max_size, size_t long_word) {
    entries_.clear();
    for (size_t i = 0; i < count; ++i) {
      // An entry picked as missing or read_fails this round must not find a file from an earlier
      // round under its number.
      std::filesystem::remove(path(i));  // left by an earlier round
      Entry e;
      const unsigned pick = rng() % 10;
      e.kind = pick == 0 ? Kind::missing : pick == 1 ? Kind::read_fails : Kind::file;
      if (e.kind == Kind::file) {
        // One file in four gets under 8 bytes; 0 gives an empty file, since the loop then adds
        // nothing.
        e.bytes = random_text(rng, rng() % 4 == 0 ? rng() % 8 : rng() % max_size, long_word);
        std::ofstream(path(i), std::ios::binary) << e.bytes;
      }
      entries_.push_back(std::move(e));
    }
  }

  std::string path(size_t i) const { return folder_ + "/" + std::to_string(i); }

  OpenedEntry open(size_t i) const {
    if (entries_[i].kind == Kind::read_fails) {
      // A folder opens, then every read of it fails.
      return {FileDescriptor(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), {}};
    }
    // For a missing entry this yields the failure outcome, which count_one_by_one also takes from
    // here so that the reasons match.
    return open_entry(AT_FDCWD, path(i));
  }

  // Opens the entries in turn; `opened` records their numbers.
  NextEntry each_entry(std::vector<size_t>* opened = nullptr) const {
    // Each call opens the next entry and advances i. After the last entry it returns false without
    // touching entry.
    return [this, opened, i = size_t{0}](OpenedEntry& entry) mutable {
      if (i == entries_.size()) return false;
      if (opened) opened->push_back(i);
      entry = open(i++);
      return true;
    };
  }

  // ByteCounter over each entry in turn, fed in random pieces.
  void count_one_by_one(std::mt19937& rng, bool words, bool dico, Results& r) const {
    if (dico) fill_dictionary(r.dictionary);
    DictionaryMatcher matcher(r.dictionary);
    for (size_t i = 0; i < entries_.size(); ++i) {
      CountedEntry counted;
      if (entries_[i].kind == Kind::missing) counted.outcome = open(i).outcome;
      // The reason the parallel counter must report when reading the folder fails.
      if (entries_[i].kind == Kind::read_fails) counted.outcome = {false, std::strerror(EISDIR)};
      if (entries_[i].kind == Kind::file) {
        ByteCounter counter(counted.counters, words ? &r.words : nullptr, dico ? &matcher : nullptr);
        const std::string& bytes = entries_[i].bytes;
        for (size_t at = 0; at < bytes.size();) {
          const size_t n = std::min<size_t>(bytes.size() - at, 1 + rng() % 5000);
          counter.feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at, n);
          at += n;
        }
      }
      // Every entry counts in file_count, unreadable ones included.
      counted.counters.file_count = 1;
      add_counters(r.totals, counted.counters);
      r.order.push_back(i);
      r.entries.push_back(counted);
    }
    matcher.sync_entries();
  }

  // The counter adds into r.totals itself. The delivery callback records order and per-entry
  // counts, so both can be compared with count_one_by_one.
  void count_in_parallel(unsigned jobs, size_t block_size, uint64_t part_size, bool words, bool dico,
                         Results& r) const {
    if (dico) fill_dictionary(r.dictionary);
    DictionaryMatcher matcher(r.dictionary);
    ParallelCounter counter(r.totals, words ? &r.words : nullptr, dico ? &matcher : nullptr, jobs,
                            block_size, part_size);
    counter.run(each_entry(), [&r](size_t i, const CountedEntry& counted) {
          r.order.push_back(i);
          r.entries.push_back(counted);
        });
    matcher.sync_entries();
  }

  TempDir temp_;
  std::string folder_ = temp_.path();
  std::vector<Entry> entries_;
};

TEST_F(ParallelCountTest, GivesWhatCountingOneEntryAfterAnotherGives) {
  struct Case {
    unsigned jobs;
    size_t block_size;
    size_t max_entry;  // entries are up to this size
    // Entries larger than this are counted in parts; a small value forces parts even on small
    // entries.
    uint64_t part_size = kParallelPartSize;  // small: entries are counted in parts
  };
  const Case cases[] = {
      {1, 1, 300},       {2, 2, 500},         {3, 7, 2000},     {4, 64, 5000},
      {2, 1000, 20000},  {4, 4096, 60000},    {2, kParallelBlockSize, 200000},
      {2, 64, 3000, 1},  {3, 16, 5000, 40},   {4, 1000, 20000, 300},
      {2, 4096, 60000, 5000},
  };
  std::mt19937 rng(14);
  for (const Case& c : cases) {
    for (int round = 0; round < 6; ++round) {
      // Over six rounds all four combinations occur: words and dictionary in 0 and 4, words only
      // in 1 and 3, dictionary only in 2, neither in 5.
      const bool words = round % 3 != 2, dico = round % 2 == 0;
      SCOPED_TRACE(testing::Message() << "jobs " << c.jobs << ", blocks of " << c.block_size
                                      << ", parts of " << c.part_size << ", round " << round);
      // Words long enough to reach over where parts would be cut.
      const size_t long_word = 3 * std::min<uint64_t>(c.block_size, c.part_size);
      make_entries(rng, 1 + rng() % 12, c.max_entry, std::max<size_t>(long_word, 2));
      Results expected, got;
      // Only the one-by-one count draws from rng; the parallel count uses entries already made.
      count_one_by_one(rng, words, dico, expected);
      count_in_parallel(c.jobs, c.block_size, c.part_size, words, dico, got);

      // Delivery must follow opening order, 0..n-1, whatever the thread count.
      EXPECT_EQ(got.order, expected.order);
      ASSERT_EQ(got.entries.size(), expected.entries.size());
      for (size_t i = 0; i < got.entries.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        EXPECT_EQ(got.entries[i].outcome.readable, expected.entries[i].outcome.readable);
        EXPECT_EQ(got.entries[i].outcome.reason, expected.entries[i].outcome.reason);
        expect_same(got.entries[i].counters, expected.entries[i].counters);
      }
      expect_same(got.totals, expected.totals);
      expect_same(got.words, expected.words);
      expect_same(got.dictionary, expected.dictionary);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(ParallelCountTest, OpensEntriesInOrderOnOneThreadNotTheCallers) {
  std::mt19937 rng(7);
  make_entries(rng, 40, 100, 10);
  std::vector<size_t> opened;
  std::vector<std::thread::id> openers;
  RunCounters totals;
  // 3 jobs, blocks of 16 bytes, no words and no dictionary.
  ParallelCounter counter(totals, nullptr, nullptr, 3, 16);
  const NextEntry next = each_entry(&opened);
  counter.run(
      [&](OpenedEntry& entry) {
        openers.push_back(std::this_thread::get_id());
        return next(entry);
      },
      [](size_t, const CountedEntry&) {});
  ASSERT_EQ(opened.size(), entries_.size());
  // Every call, including the final one that returns false, must come from the same thread.
  ASSERT_EQ(openers.size(), entries_.size() + 1);  // the last call finds no entry
  for (size_t i = 0; i < openers.size(); ++i) {
    if (i < opened.size()) EXPECT_EQ(opened[i], i);
    EXPECT_EQ(openers[i], openers[0]);
  }
  // That thread is not the test's thread, so next never runs on the thread that called run.
  EXPECT_NE(openers[0], std::this_thread::get_id());
  EXPECT_EQ(totals.file_count, 40);
}

TEST_F(ParallelCountTest, AnExceptionStopsTheRunAndReachesTheCaller) {
  std::mt19937 rng(3);
  make_entries(rng, 30, 3000, 10);
  struct Case {
    size_t failing_open;     // entries.size(): none
    size_t failing_delivery;
  };
  // The open callback throws when its count reaches failing_open; the delivery callback throws for
  // entry failing_delivery. In each case run must rethrow a runtime_error to the caller.
  for (const Case c : {Case{5, 30}, Case{30, 5}, Case{0, 30}, Case{30, 0}}) {
    SCOPED_TRACE(testing::Message() << "open fails at " << c.failing_open << ", delivery at "
                                    << c.failing_delivery);
    RunCounters totals;
    Tlist_Mot words;
    ParallelCounter counter(totals, &words, nullptr, 2, 64);
    size_t i = 0;
    EXPECT_THROW(counter.run(
                     [&](OpenedEntry& entry) {
                       if (i == c.failing_open) throw std::runtime_error("open");
                       if (i == entries_.size()) return false;
                       entry = open(i++);
                       return true;
                     },
                     [&](size_t i, const CountedEntry&) {
                       if (i == c.failing_delivery) throw std::runtime_error("delivery");
                     }),
                 std::runtime_error);
  }
}

TEST_F(ParallelCountTest, ReportsProgressOfEachEntryBeforeDeliveringIt) {
  // Entry 0 has 5000 + 3 = 5003 bytes; entry 1 is empty; entry 2 has 5 bytes.
  entries_ = {Entry{Kind::file, std::string(5000, 'a') + " b\n"}, Entry{Kind::file, ""},
              Entry{Kind::file, "word\n"}};
  for (size_t i = 0; i < entries_.size(); ++i) std::ofstream(path(i), std::ios::binary) << entries_[i].bytes;
  std::vector<std::pair<size_t, uint64_t>> events;  // (entry, bytes counted or `delivered`)
  RunCounters totals;
  Tlist_Mot words;
  ParallelCounter counter(totals, &words, nullptr, 2, 1000);
  // The third callback reports progress as (entry, bytes counted); deliveries are recorded with
  // the ~0 marker.
  counter.run(
      each_entry(), [&](size_t i, const CountedEntry&) { events.emplace_back(i, ~uint64_t{0}); },
      [&](size_t i, uint64_t bytes) { events.emplace_back(i, bytes); });
  // The long word makes the first block grow to hold it whole; the small
  // entries share that block.
  const uint64_t delivered = ~uint64_t{0};
  const std::vector<std::pair<size_t, uint64_t>> expected = {
      {0, 5003}, {0, delivered}, {1, delivered}, {2, 5}, {2, delivered}};
  EXPECT_EQ(events, expected);
  ASSERT_EQ(words.size(), 3u);
  // The 5000-byte word must reach the list whole, not split at a block end.
  EXPECT_EQ(words.word(0), std::string(5000, 'a'));
}

// A stop ends the entry being read where it was, delivers it as counted so
// far, and opens no later entry; through the block pipeline (words) and
// through the parts of a large entry (no words) alike.
TEST_F(ParallelCountTest, AStopEndsTheEntryBeingReadAndOpensNoOther) {
  const size_t kLarge = 400000;
  // 100000 'x' then 300000 spaces: a word long enough to span many blocks of 1000, then enough
  // bytes for several parts of 10000.
  entries_ = {Entry{Kind::file, std::string(kLarge / 4, 'x') + std::string(kLarge / 4 * 3, ' ')},
              Entry{Kind::file, "later\n"}};
  for (size_t i = 0; i < entries_.size(); ++i) std::ofstream(path(i), std::ios::binary) << entries_[i].bytes;
  for (const bool words : {true, false}) {
    SCOPED_TRACE(words ? "words" : "no words");
    RunCounters totals;
    Tlist_Mot list;
    RunControl control;
    ParallelCounter counter(totals, words ? &list : nullptr, nullptr, 2, 1000, 10000);
    counter.set_control(&control);
    std::vector<size_t> opened;
    std::vector<CountedEntry> delivered;
    counter.run(
        each_entry(&opened), [&](size_t, const CountedEntry& entry) { delivered.push_back(entry); },
        [&](size_t, uint64_t bytes) {
          // Asks for a stop once 3000 bytes are counted; later progress calls ask again.
          if (bytes >= 3000) control.request_stop();
        });
    // Only entry 0 is opened: the stop comes before the next open.
    EXPECT_EQ(opened, std::vector<size_t>{0});
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].outcome.readable);
    // The delivered entry holds at least what was counted before the stop, but not the whole file.
    EXPECT_GE(delivered[0].counters.num_car, 3000);
    EXPECT_LT(delivered[0].counters.num_car, static_cast<int64_t>(kLarge));
    EXPECT_EQ(totals.num_car, delivered[0].counters.num_car);
    EXPECT_EQ(totals.file_count, 1);
  }
}

}  // namespace
}  // namespace kestrino
