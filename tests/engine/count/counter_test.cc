// The counter on several threads against EntryCounter fed one entry after
// the other: random entries, random block sizes and job counts, and the same
// counters, words (order, first spelling, counts) and dictionary state.
#include "engine/count/entry_counter.h"
#include "engine/count/entry_open.h"
#include "engine/count/counter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/dictionary/dictionary.h"
#include "engine/count/entry_read.h"
#include "engine/count/part_count.h"
#include "engine/count/run_control.h"
#include "engine/base/thread_start.h"
#include "count_file.h"
#include "temp_dir.h"

namespace kestrino {
namespace {

enum class Kind { file, missing, read_fails };

struct Entry {
  Kind kind = Kind::file;
  std::string bytes;
};

// Words in several spellings, bytes outside both classes, line ends, and
// now and then a word longer than the blocks, so that blocks must carry it.
std::string random_text(std::mt19937& rng, size_t size, size_t long_word) {
  static const char* const kTokens[] = {"ab",   "AB",   "Ab", "aB",        "b",  "a",   "\xe9t\xe9",
                                        "\xc9t\xe9", "x.y", "3.14", "end.", "_k",  " ",  "  ",
                                        "\r\n", "\n",   "\r", "\t",        ";",  "a\xe2" "b", "\xb5m"};
  std::string out;
  while (out.size() < size) {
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

void expect_same(const DictionaryList& a, const DictionaryList& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a.line(i), b.line(i)) << "entry " << i;
    EXPECT_EQ(a.count(i), b.count(i)) << a.line(i);
  }
}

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

class CounterTest : public ::testing::Test {
 protected:
  void make_entries(std::mt19937& rng, size_t count, size_t max_size, size_t long_word) {
    entries_.clear();
    for (size_t i = 0; i < count; ++i) {
      std::filesystem::remove(path(i));  // left by an earlier round
      Entry e;
      const unsigned pick = rng() % 10;
      e.kind = pick == 0 ? Kind::missing : pick == 1 ? Kind::read_fails : Kind::file;
      if (e.kind == Kind::file) {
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
    return open_entry(AT_FDCWD, path(i));
  }

  // Opens the entries in turn; `opened` records their numbers.
  NextEntry each_entry(std::vector<size_t>* opened = nullptr) const {
    return [this, opened, i = size_t{0}](OpenedEntry& entry) mutable {
      if (i == entries_.size()) return false;
      if (opened) opened->push_back(i);
      entry = open(i++);
      return true;
    };
  }

  // EntryCounter over each entry in turn, fed in random pieces.
  void count_one_by_one(std::mt19937& rng, bool words, bool dico, Results& r) const {
    if (dico) fill_dictionary(r.dictionary);
    DictionaryMatcher matcher(r.dictionary);
    for (size_t i = 0; i < entries_.size(); ++i) {
      CountedEntry counted;
      if (entries_[i].kind == Kind::missing) counted.outcome = open(i).outcome;
      if (entries_[i].kind == Kind::read_fails) counted.outcome = {false, std::strerror(EISDIR)};
      if (entries_[i].kind == Kind::file) {
        EntryCounter counter(counted.counters, words ? &r.words : nullptr, dico ? &matcher : nullptr);
        const std::string& bytes = entries_[i].bytes;
        for (size_t at = 0; at < bytes.size();) {
          const size_t n = std::min<size_t>(bytes.size() - at, 1 + rng() % 5000);
          counter.feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at, n);
          at += n;
        }
        counter.finish();
      }
      counted.counters.file_count = 1;
      add_counters(r.totals, counted.counters);
      r.order.push_back(i);
      r.entries.push_back(counted);
    }
    matcher.sync_entries();
  }

  void count_in_parallel(unsigned jobs, size_t block_size, uint64_t part_size, bool words, bool dico,
                         Results& r, unsigned part_jobs = 0) const {
    if (dico) fill_dictionary(r.dictionary);
    DictionaryMatcher matcher(r.dictionary);
    // As many lanes as jobs, with parts as short as a line.
    matcher.set_lanes(jobs, 1);
    Counter counter(r.totals, words ? &r.words : nullptr, dico ? &matcher : nullptr, jobs,
                            block_size, part_size);
    if (part_jobs != 0) counter.set_part_jobs(part_jobs);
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

TEST_F(CounterTest, GivesWhatCountingOneEntryAfterAnotherGives) {
  struct Case {
    unsigned jobs;
    size_t block_size;
    size_t max_entry;  // entries are up to this size
    uint64_t part_size = kParallelPartSize;  // small: entries are counted in parts
    unsigned part_jobs = 0;                  // not 0: parts on other than `jobs` threads
  };
  const Case cases[] = {
      {1, 1, 300},       {2, 2, 500},         {3, 7, 2000},     {4, 64, 5000},
      {2, 1000, 20000},  {4, 4096, 60000},    {2, kReadBlock, 200000},
      {2, 64, 3000, 1},  {3, 16, 5000, 40},   {4, 1000, 20000, 300},
      {2, 4096, 60000, 5000},
      {1, 64, 5000, 40, 8},      {2, 16, 5000, 40, 16},  {8, 64, 5000, 40, 3},
  };
  std::mt19937 rng(14);
  for (const Case& c : cases) {
    for (int round = 0; round < 6; ++round) {
      const bool words = round % 3 != 2, dico = round % 2 == 0;
      SCOPED_TRACE(testing::Message() << "jobs " << c.jobs << ", blocks of " << c.block_size
                                      << ", parts of " << c.part_size << " on " << c.part_jobs
                                      << ", round " << round);
      // Words long enough to reach over where parts would be cut.
      const size_t long_word = 3 * std::min<uint64_t>(c.block_size, c.part_size);
      make_entries(rng, 1 + rng() % 12, c.max_entry, std::max<size_t>(long_word, 2));
      Results expected, got;
      count_one_by_one(rng, words, dico, expected);
      count_in_parallel(c.jobs, c.block_size, c.part_size, words, dico, got, c.part_jobs);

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

// Each line searched on its own from the left over the whole stream,
// resuming just past every occurrence.
std::vector<int64_t> plain_counts(const std::vector<std::string>& lines, const std::string& stream) {
  std::vector<int64_t> counts;
  for (const std::string& line : lines) {
    int64_t n = 0;
    for (size_t at = stream.find(line); at != std::string::npos; at = stream.find(line, at + line.size())) ++n;
    counts.push_back(n);
  }
  return counts;
}

// The dictionary walked on as many lanes as jobs counts what one job
// counts: lines that overlap themselves ("aa", "abab") and lines that
// cannot, found across the ends of entries, of blocks and of the lanes'
// parts, by either kind of matcher. The last cases leave the block size to
// the counter, which then reads large entries by a crew, in wide blocks.
TEST_F(CounterTest, DictionaryOnManyLanesCountsAsOneJob) {
  const std::vector<std::string> lines{"aa", "abab", "aba", "b", "ab a", "bba", "a\nb", "aaaaaaaaaaaa"};
  struct Case {
    unsigned jobs;
    size_t block_size;
    size_t least_part;
    size_t most_entry;  // entries are up to this size
  };
  const Case cases[] = {
      {1, 64, 1, 3000},          {2, 64, 1, 3000},        {3, 7, 1, 500},
      {3, 300, 5, 5000},         {8, 256, 4, 20000},      {8, 4096, 12, 60000},
      {16, 1000, 2, 20000},      {16, 64, 1, 2000},       {16, kChosenBlock, kLeastPart, 3 << 20},
  };
  std::mt19937 rng(35);
  for (const Case& c : cases) {
    for (const MatcherKind kind : {MatcherKind::automaton, MatcherKind::runs}) {
      SCOPED_TRACE(testing::Message() << "jobs " << c.jobs << ", blocks of " << c.block_size << ", parts of "
                                      << c.least_part << (kind == MatcherKind::runs ? ", runs" : ", automaton"));
      // Long stretches of a and b, where the lines that overlap themselves
      // are found again and again; c is held by no line and cuts runs.
      entries_.clear();
      std::string stream;
      const size_t count = 1 + rng() % 5;
      for (size_t i = 0; i < count; ++i) {
        Entry e{rng() % 6 == 0 ? Kind::missing : Kind::file, ""};
        const size_t size = rng() % 4 == 0 ? rng() % 5 : c.most_entry / 2 + rng() % (c.most_entry / 2);
        static const char kBytes[] = "aaaaabbab \nc";
        for (size_t k = 0; k < size; ++k) e.bytes += kBytes[rng() % (sizeof kBytes - 1)];
        std::filesystem::remove(path(i));
        if (e.kind == Kind::file) {
          std::ofstream(path(i), std::ios::binary) << e.bytes;
          stream += e.bytes;
        }
        entries_.push_back(std::move(e));
      }
      DictionaryList list;
      for (const std::string& line : lines) list.add_line(line);
      DictionaryMatcher matcher(list, nullptr, kind);
      matcher.set_lanes(c.jobs, c.least_part);
      RunCounters totals;
      Counter counter(totals, nullptr, &matcher, c.jobs, c.block_size);
      counter.run(each_entry(), [](size_t, const CountedEntry&) {});
      matcher.sync_entries();
      EXPECT_EQ(matcher.kind(), kind);
      const std::vector<int64_t> expected = plain_counts(lines, stream);
      std::vector<int64_t> got;
      for (size_t i = 0; i < list.size(); ++i) got.push_back(list.count(i));
      EXPECT_EQ(got, expected);
      EXPECT_EQ(totals.num_car, static_cast<int64_t>(stream.size()));
    }
  }
}

TEST_F(CounterTest, OpensEntriesInOrderOnOneThreadNotTheCallers) {
  std::mt19937 rng(7);
  make_entries(rng, 40, 100, 10);
  std::vector<size_t> opened;
  std::vector<std::thread::id> openers;
  RunCounters totals;
  Counter counter(totals, nullptr, nullptr, 3, 16);
  const NextEntry next = each_entry(&opened);
  counter.run(
      [&](OpenedEntry& entry) {
        openers.push_back(std::this_thread::get_id());
        return next(entry);
      },
      [](size_t, const CountedEntry&) {});
  ASSERT_EQ(opened.size(), entries_.size());
  ASSERT_EQ(openers.size(), entries_.size() + 1);  // the last call finds no entry
  for (size_t i = 0; i < openers.size(); ++i) {
    if (i < opened.size()) EXPECT_EQ(opened[i], i);
    EXPECT_EQ(openers[i], openers[0]);
  }
  EXPECT_NE(openers[0], std::this_thread::get_id());
  EXPECT_EQ(totals.file_count, 40);
}

TEST_F(CounterTest, AnExceptionStopsTheRunAndReachesTheCaller) {
  std::mt19937 rng(3);
  make_entries(rng, 30, 3000, 10);
  struct Case {
    size_t failing_open;     // entries.size(): none
    size_t failing_delivery;
  };
  for (const Case c : {Case{5, 30}, Case{30, 5}, Case{0, 30}, Case{30, 0}}) {
    SCOPED_TRACE(testing::Message() << "open fails at " << c.failing_open << ", delivery at "
                                    << c.failing_delivery);
    RunCounters totals;
    Tlist_Mot words;
    Counter counter(totals, &words, nullptr, 2, 64);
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

TEST_F(CounterTest, ReportsProgressOfEachEntryBeforeDeliveringIt) {
  entries_ = {Entry{Kind::file, std::string(5000, 'a') + " b\n"}, Entry{Kind::file, ""},
              Entry{Kind::file, "word\n"}};
  for (size_t i = 0; i < entries_.size(); ++i) std::ofstream(path(i), std::ios::binary) << entries_[i].bytes;
  std::vector<std::pair<size_t, uint64_t>> events;  // (entry, bytes counted or `delivered`)
  RunCounters totals;
  Tlist_Mot words;
  Counter counter(totals, &words, nullptr, 2, 1000);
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
  EXPECT_EQ(words.word(0), std::string(5000, 'a'));
}

// A stop ends the entry being read where it was, delivers it as counted so
// far, and opens no later entry; through the block pipeline (words) and
// through the parts of a large entry (no words) alike.
TEST_F(CounterTest, AStopEndsTheEntryBeingReadAndOpensNoOther) {
  // Large enough to take many reads in either path, whatever the cut.
  const size_t kLarge = size_t{16} << 20;
  std::string text;
  while (text.size() < kLarge) text += "abcd ";
  text.resize(kLarge);
  entries_ = {Entry{Kind::file, text},
              Entry{Kind::file, "later\n"}};
  for (size_t i = 0; i < entries_.size(); ++i) std::ofstream(path(i), std::ios::binary) << entries_[i].bytes;
  for (const bool words : {true, false}) {
    SCOPED_TRACE(words ? "words" : "no words");
    RunCounters totals;
    Tlist_Mot list;
    RunControl control;
    Counter counter(totals, words ? &list : nullptr, nullptr, 2, 1000, 10000);
    counter.set_control(&control);
    // The stop comes from the reads themselves, so that it lands in the
    // middle of the entry however far the reader runs ahead of the counting.
    struct StopAtTwentiethRead : EntryReader {
      RunControl& control;
      mutable std::atomic<int> reads{0};
      explicit StopAtTwentiethRead(RunControl& c) : control(c) {}
      Status read(const FileDescriptor& file, uint8_t* buffer, size_t size, size_t& got) const override {
        count_read();
        return EntryReader::read(file, buffer, size, got);
      }
      Status read_at(const FileDescriptor& file, uint64_t offset, uint8_t* buffer, size_t size,
                     size_t& got) const override {
        count_read();
        return EntryReader::read_at(file, offset, buffer, size, got);
      }
      void count_read() const {
        if (++reads == 20) control.request_stop();
      }
    } stopping(control);
    counter.set_entry_reader(stopping);
    std::vector<size_t> opened;
    std::vector<CountedEntry> delivered;
    counter.run(each_entry(&opened), [&](size_t, const CountedEntry& entry) { delivered.push_back(entry); });
    EXPECT_EQ(opened, std::vector<size_t>{0});
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].outcome.readable);
    EXPECT_GT(delivered[0].counters.num_car, 0);
    EXPECT_LT(delivered[0].counters.num_car, static_cast<int64_t>(kLarge));
    EXPECT_EQ(totals.num_car, delivered[0].counters.num_car);
    EXPECT_EQ(totals.file_count, 1);
  }
}

TEST_F(CounterTest, TheWordThatEndsAnEntryIsCounted) {
  entries_ = {Entry{Kind::file, "hello world"}, Entry{Kind::file, "a b\n"},
              Entry{Kind::file, "x" + std::string(100000, 'y')}, Entry{Kind::file, ""},
              Entry{Kind::file, "  tail"}};
  for (size_t i = 0; i < entries_.size(); ++i) std::ofstream(path(i), std::ios::binary) << entries_[i].bytes;
  const int64_t expected[] = {2, 2, 1, 0, 1};
  struct Case {
    unsigned jobs;
    size_t block_size;
    uint64_t part_size;
  };
  // Blocks smaller than the words, and parts, so that the last word ends a
  // block, a carried piece and the last part of an entry.
  for (const Case c : {Case{1, 4, kParallelPartSize}, Case{2, 4, kParallelPartSize}, Case{3, 7, 1000},
                       Case{2, 1000, 50}, Case{4, kReadBlock, 1000}}) {
    SCOPED_TRACE(testing::Message() << "jobs " << c.jobs << ", blocks of " << c.block_size << ", parts of "
                                    << c.part_size);
    Results r;
    count_in_parallel(c.jobs, c.block_size, c.part_size, true, false, r);
    ASSERT_EQ(r.entries.size(), entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) EXPECT_EQ(r.entries[i].counters.nb_mot, expected[i]) << i;
    EXPECT_EQ(r.totals.nb_mot, 6);
    ASSERT_EQ(r.words.size(), 6u);
    EXPECT_EQ(r.words.word(1), "world");
    EXPECT_EQ(r.words.word(4), "x" + std::string(100000, 'y'));
    EXPECT_EQ(r.words.word(5), "tail");
  }
}

// Thread starts are numbered from 0: the `refused`-th fails, and with
// `and_later` every one after it too, as when the system reaches its limit
// of processes.
std::atomic<int> thread_starts{0};
std::atomic<int> refused_start{0};
std::atomic<bool> refuse_later{true};
bool start_allowed() {
  const int n = thread_starts.fetch_add(1);
  return n < refused_start.load() || (n > refused_start.load() && !refuse_later.load());
}

class ThreadLimit {
 public:
  explicit ThreadLimit(int refused, bool and_later = true) {
    thread_starts = 0;
    refused_start = refused;
    refuse_later = and_later;
    set_thread_start_hook(&start_allowed);
  }
  ~ThreadLimit() { set_thread_start_hook(nullptr); }
  ThreadLimit(const ThreadLimit&) = delete;
  ThreadLimit& operator=(const ThreadLimit&) = delete;
};

TEST_F(CounterTest, ThreadsThatCannotStartAreDoneWithout) {
  std::mt19937 rng(21);
  for (int round = 0; round < 4; ++round) {
    const bool words = round != 1, dico = round % 2 == 0;
    // Small parts, so that some entries are counted in parts and start
    // threads of their own.
    make_entries(rng, 12, 4000, 300);
    Results expected;
    count_one_by_one(rng, words, dico, expected);
    for (int refused = 0; refused <= 12; ++refused) {
      const bool and_later = refused % 2 == 0;
      SCOPED_TRACE(testing::Message() << "round " << round << ", start " << refused / 2 << " refused"
                                      << (and_later ? " and every later one" : ""));
      Results got;
      {
        const ThreadLimit limit(refused / 2, and_later);
        count_in_parallel(3, 64, 1000, words, dico, got);
      }
      EXPECT_EQ(got.order, expected.order);
      ASSERT_EQ(got.entries.size(), expected.entries.size());
      for (size_t i = 0; i < got.entries.size(); ++i) {
        EXPECT_EQ(got.entries[i].outcome.reason, expected.entries[i].outcome.reason) << i;
        expect_same(got.entries[i].counters, expected.entries[i].counters);
      }
      expect_same(got.totals, expected.totals);
      expect_same(got.words, expected.words);
      expect_same(got.dictionary, expected.dictionary);
      if (HasFatalFailure()) return;
    }
  }
}

// Counting threads, dictionary lanes and readers of the crew that cannot
// start, one alone or it and every later one: the run counts on those it
// got, with the same counts.
TEST_F(CounterTest, DictionaryLanesAndReadersThatCannotStartAreDoneWithout) {
  const std::vector<std::string> lines{"aa", "abab", "b a"};
  std::string text;
  std::mt19937 rng(8);
  while (text.size() < (3u << 20)) text += "aab ab"[rng() % 6];
  std::ofstream(path(0), std::ios::binary) << text;
  std::ofstream(path(1), std::ios::binary) << "a";
  entries_ = {Entry{Kind::file, text}, Entry{Kind::file, "a"}};
  const std::vector<int64_t> expected = plain_counts(lines, text + "a");
  // 4 counting threads, then 7 lanes, the first lane, the crew's 3 and the
  // reading thread.
  for (const int refused : {0, 2, 4, 6, 11, 12, 13, 15, 16}) {
    for (const bool and_later : {true, false}) {
      SCOPED_TRACE(testing::Message() << "start " << refused << " refused" << (and_later ? " and every later one" : ""));
      DictionaryList list;
      for (const std::string& line : lines) list.add_line(line);
      DictionaryMatcher matcher(list);
      matcher.set_lanes(8);
      RunCounters totals;
      {
        const ThreadLimit limit(refused, and_later);
        Counter counter(totals, nullptr, &matcher, 4);
        counter.run(each_entry(), [](size_t, const CountedEntry&) {});
      }
      matcher.sync_entries();
      std::vector<int64_t> got;
      for (size_t i = 0; i < list.size(); ++i) got.push_back(list.count(i));
      EXPECT_EQ(got, expected);
      EXPECT_EQ(totals.num_car, static_cast<int64_t>(text.size() + 1));
    }
  }
}

TEST_F(CounterTest, ARunThatRequiresWorkersFailsWhenNoneStarts) {
  std::mt19937 rng(5);
  make_entries(rng, 5, 300, 10);
  RunCounters totals;
  Tlist_Mot words;
  Counter counter(totals, &words, nullptr, 2, 64);
  counter.set_require_worker(true);
  size_t delivered = 0, opened = 0;
  const NextEntry next = each_entry();
  const ThreadLimit limit(0);
  EXPECT_THROW(counter.run(
                   [&](OpenedEntry& entry) {
                     ++opened;
                     return next(entry);
                   },
                   [&](size_t, const CountedEntry&) { ++delivered; }),
               ThreadStartError);
  EXPECT_EQ(opened, 0u);
  EXPECT_EQ(delivered, 0u);
  EXPECT_EQ(totals.file_count, 0);
}

TEST_F(CounterTest, ALargeEntryThatRequiresWorkersFailsWhenNoPartThreadStarts) {
  const std::string text(5000, 'a');
  std::ofstream(path(0), std::ios::binary) << text;
  const OpenedEntry entry = open_entry(AT_FDCWD, path(0));
  RunCounters counters;
  const ThreadLimit limit(0);
  EXPECT_THROW(count_in_parts(entry.file, 3, counters, nullptr, {}, nullptr, true), ThreadStartError);
  // Without the requirement the caller's thread counts every part.
  EXPECT_TRUE(count_in_parts(entry.file, 3, counters, nullptr, {}).readable);
  EXPECT_EQ(counters.num_car, 5000);
}

// Reads of the descriptor fail() names fail with EIO once `reads_before`
// reads of it have gone through.
class FailingReads : public EntryReader {
 public:
  explicit FailingReads(int reads_before) : reads_left_(reads_before) {}
  void fail(int fd) { failing_fd_ = fd; }

  Status read(const FileDescriptor& file, uint8_t* buffer, size_t size, size_t& got) const override {
    return refused(file) ? Status::failure(EIO, std::strerror(EIO)) : EntryReader::read(file, buffer, size, got);
  }
  Status read_at(const FileDescriptor& file, uint64_t offset, uint8_t* buffer, size_t size,
                 size_t& got) const override {
    return refused(file) ? Status::failure(EIO, std::strerror(EIO))
                         : EntryReader::read_at(file, offset, buffer, size, got);
  }

 private:
  bool refused(const FileDescriptor& file) const {
    return file.get() == failing_fd_.load() && reads_left_.fetch_sub(1) <= 0;
  }
  std::atomic<int> failing_fd_{-1};
  mutable std::atomic<int> reads_left_;
};

// Words of "w" and digits, one space apart, with no separator at the end.
std::string numbered_words(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i ? " w" : "w") + std::to_string(i);
  return text;
}

// Whole words in the first `read` bytes of `text`: a word that the read
// stopped in is dropped.
int64_t words_read_whole(const std::string& text, size_t read) {
  int64_t words = 0;
  for (size_t i = 0; i < read; ++i) words += text[i] == ' ';
  return words;
}

TEST_F(CounterTest, AReadThatFailsAfterSomeDataKeepsWhatWasReadAndDropsTheWordInProgress) {
  const std::string text = numbered_words(3000);
  entries_ = {Entry{Kind::file, "before\n"}, Entry{Kind::file, text}, Entry{Kind::file, "after\n"}};
  for (size_t i = 0; i < entries_.size(); ++i) std::ofstream(path(i), std::ios::binary) << entries_[i].bytes;
  for (const unsigned jobs : {1u, 2u, 3u}) {
    for (const int reads_before : {1, 3, 10}) {
      SCOPED_TRACE(testing::Message() << "jobs " << jobs << ", fails after " << reads_before << " reads");
      RunCounters totals;
      Tlist_Mot words;
      Counter counter(totals, &words, nullptr, jobs, 256);
      FailingReads failing(reads_before);
      counter.set_entry_reader(failing);
      std::vector<CountedEntry> got;
      size_t i = 0;
      counter.run(
          [&](OpenedEntry& entry) {
            if (i == entries_.size()) return false;
            if (i == 2) failing.fail(-1);  // entry 2 may get entry 1's descriptor number
            entry = open(i);
            if (i++ == 1) failing.fail(entry.file.get());
            return true;
          },
          [&](size_t, const CountedEntry& entry) { got.push_back(entry); });
      ASSERT_EQ(got.size(), 3u);
      EXPECT_TRUE(got[0].outcome.readable);
      EXPECT_FALSE(got[1].outcome.readable);
      EXPECT_EQ(got[1].outcome.reason, std::strerror(EIO));
      EXPECT_TRUE(got[2].outcome.readable);
      const auto read = static_cast<size_t>(got[1].counters.num_car);
      EXPECT_GT(read, 0u);
      EXPECT_LT(read, text.size());
      EXPECT_EQ(got[1].counters.nb_mot, words_read_whole(text, read));
      EXPECT_EQ(got[2].counters.num_car, 6);
      EXPECT_EQ(totals.num_car, static_cast<int64_t>(7 + read + 6));
      EXPECT_EQ(totals.nb_mot, 2 + got[1].counters.nb_mot);
      EXPECT_EQ(static_cast<int64_t>(words.size()), totals.nb_mot);
    }
  }
}

TEST_F(CounterTest, AReadThatFailsInOnePartStopsTheEntryThere) {
  const std::string text = numbered_words(200000);  // about 1.4 MB
  std::ofstream(path(0), std::ios::binary) << text;
  for (const int reads_before : {0, 1, 4}) {
    for (const unsigned threads : {2u, 3u}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, fails after " << reads_before << " reads");
      const OpenedEntry entry = open_entry(AT_FDCWD, path(0));
      RunCounters counters;
      Tlist_Mot words;
      FailingReads failing(reads_before);
      failing.fail(entry.file.get());
      const EntryOutcome outcome =
          count_in_parts(entry.file, threads, counters, &words, {}, nullptr, false, TextMode::windows_1252, nullptr, failing);
      EXPECT_FALSE(outcome.readable);
      EXPECT_EQ(outcome.reason, std::strerror(EIO));
      // The parts before the failed one count whole, the failed one as far
      // as it was read: a prefix of the entry, its last word dropped.
      const auto read = static_cast<size_t>(counters.num_car);
      EXPECT_LT(read, text.size());
      EXPECT_EQ(counters.nb_mot, words_read_whole(text, read));
      EXPECT_EQ(static_cast<int64_t>(words.size()), counters.nb_mot);
    }
  }
}

TEST_F(CounterTest, EntriesThatShrinkOrGrowWhileReadAddUp) {
  std::mt19937 rng(9);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    make_entries(rng, 8, 1, 1);
    for (size_t i = 0; i < entries_.size(); ++i) {
      entries_[i] = Entry{Kind::file, random_text(rng, 20000 + rng() % 200000, 50)};
      std::ofstream(path(i), std::ios::binary) << entries_[i].bytes;
    }
    std::vector<uint64_t> largest(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) largest[i] = entries_[i].bytes.size();
    RunCounters totals;
    Tlist_Mot words;
    // Small blocks and parts: entries are read in many steps, some in parts.
    Counter counter(totals, round % 2 ? &words : nullptr, nullptr, 2, 4096, 30000);
    std::vector<CountedEntry> got;
    std::vector<bool> changed(entries_.size());
    counter.run(
        each_entry(), [&](size_t, const CountedEntry& entry) { got.push_back(entry); },
        [&](size_t i, uint64_t) {
          // While entry i is read, it and the next two change under the readers.
          for (size_t k = i; k < std::min(i + 3, entries_.size()); ++k) {
            if (changed[k]) continue;
            changed[k] = true;
            if ((k + round) % 2) {
              std::filesystem::resize_file(path(k), largest[k] / 3);
            } else {
              std::ofstream(path(k), std::ios::binary | std::ios::app) << random_text(rng, 50000, 50);
              largest[k] = std::filesystem::file_size(path(k));
            }
          }
        });
    ASSERT_EQ(got.size(), entries_.size());
    RunCounters sum;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(got[i].outcome.readable) << i;
      EXPECT_LE(static_cast<uint64_t>(got[i].counters.num_car), largest[i]) << i;
      add_counters(sum, got[i].counters);
    }
    expect_same(sum, totals);
    if (round % 2) {
      int64_t tallied = 0;
      for (size_t i = 0; i < words.size(); ++i) tallied += words.count(i);
      EXPECT_EQ(tallied, totals.nb_mot);
    }
  }
}

TEST_F(CounterTest, ManyMoreSmallEntriesThanABlockTakes) {
  // Far more than the pieces one block holds, mixed with entries that
  // cannot be opened.
  const char* const kTexts[] = {"a", "b c", "Le le\n", "", "x.y z"};
  for (size_t k = 0; k < std::size(kTexts); ++k) std::ofstream(path(k), std::ios::binary) << kTexts[k];
  constexpr size_t kEntries = 10000;
  std::vector<int64_t> dictionary_counts;
  for (const unsigned jobs : {1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << "jobs " << jobs);
    DictionaryList dictionary;
    dictionary.add_line("e");
    dictionary.add_line("c");
    DictionaryMatcher matcher(dictionary);
    RunCounters totals;
    Tlist_Mot words;
    Counter counter(totals, &words, &matcher, jobs);
    std::vector<CountedEntry> got;
    size_t i = 0;
    counter.run(
        [&](OpenedEntry& entry) {
          if (i == kEntries) return false;
          entry = i % 7 == 6 ? open_entry(AT_FDCWD, path(99)) : open_entry(AT_FDCWD, path(i % 5));
          ++i;
          return true;
        },
        [&](size_t index, const CountedEntry& entry) {
          EXPECT_EQ(index, got.size());
          got.push_back(entry);
        });
    matcher.sync_entries();
    ASSERT_EQ(got.size(), kEntries);
    const int64_t entry_words[] = {1, 2, 2, 0, 2};
    int64_t expected_words = 0;
    for (size_t k = 0; k < kEntries; ++k) {
      if (k % 7 == 6) {
        ASSERT_FALSE(got[k].outcome.readable) << k;
        continue;
      }
      ASSERT_EQ(got[k].counters.num_car, static_cast<int64_t>(std::strlen(kTexts[k % 5]))) << k;
      ASSERT_EQ(got[k].counters.nb_mot, entry_words[k % 5]) << k;
      expected_words += entry_words[k % 5];
    }
    EXPECT_EQ(totals.file_count, static_cast<int64_t>(kEntries));
    EXPECT_EQ(totals.nb_mot, expected_words);
    // The matcher sees every entry's bytes in order, whatever the jobs.
    const std::vector<int64_t> counts{dictionary.count(0), dictionary.count(1)};
    if (jobs == 1) dictionary_counts = counts;
    EXPECT_EQ(counts, dictionary_counts);
  }
}

TEST_F(CounterTest, TooManyDistinctWordsStopsTheRun) {
  entries_ = {Entry{Kind::file, numbered_words(50)}, Entry{Kind::file, numbered_words(300)}};
  for (size_t i = 0; i < entries_.size(); ++i) std::ofstream(path(i), std::ios::binary) << entries_[i].bytes;
  struct LowLimit {
    LowLimit() { set_distinct_word_limit(100); }
    ~LowLimit() { set_distinct_word_limit(kMaxDistinctWords); }
  } low;
  for (const unsigned jobs : {1u, 2u}) {
    for (const uint64_t part_size : {kParallelPartSize, uint64_t{100}}) {
      RunCounters totals;
      Tlist_Mot words;
      Counter counter(totals, &words, nullptr, jobs, 64, part_size);
      std::vector<size_t> delivered;
      EXPECT_THROW(counter.run(each_entry(), [&](size_t i, const CountedEntry&) { delivered.push_back(i); }),
                   TooManyWords);
      EXPECT_EQ(delivered, std::vector<size_t>{0});
      EXPECT_LE(words.size(), 100u);
    }
  }
  RunCounters counters;
  Tlist_Mot words;
  EXPECT_THROW(Count_ce_fichier(path(1), counters, &words, nullptr, nullptr), TooManyWords);
}

}  // namespace
}  // namespace kestrino
