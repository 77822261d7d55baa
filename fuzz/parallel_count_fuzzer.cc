// The counter on several threads gives what one EntryCounter fed each entry
// in turn gives: random entries (some that cannot be opened), random block
// and part sizes and job counts, with and without words and a dictionary.
// The same counters per entry and in total, the same words in order with
// the same first spellings and counts, the same dictionary counts.
#include <fcntl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dictionary/dictionary.h"
#include "engine/count/entry_counter.h"
#include "engine/count/entry_open.h"
#include "engine/count/counter.h"
#include "fuzz_support.h"

namespace kestrino::fuzz {
namespace {

struct Entry {
  bool missing = false;
  std::string bytes;
  std::unique_ptr<MemoryFile> file;
};

void fill_dictionary(DictionaryList& list) {
  for (const char* line : {"ab", "a", "b a", "end.\n", "\xe9t"}) list.add_line(line);
}

struct Results {
  std::vector<CountedEntry> entries;
  RunCounters totals;
  Tlist_Mot words;
  DictionaryList dictionary;
};

void count_one_by_one(const std::vector<Entry>& entries, bool words, bool dico, Results& r) {
  if (dico) fill_dictionary(r.dictionary);
  DictionaryMatcher matcher(r.dictionary);
  for (const Entry& e : entries) {
    CountedEntry counted;
    if (e.missing) {
      counted.outcome = open_entry(AT_FDCWD, "/proc/self/fd/-1").outcome;
    } else {
      EntryCounter counter(counted.counters, words ? &r.words : nullptr, dico ? &matcher : nullptr);
      counter.feed(reinterpret_cast<const uint8_t*>(e.bytes.data()), e.bytes.size());
      counter.finish();
    }
    close_entry(r.totals, counted.counters);
    r.entries.push_back(counted);
  }
  matcher.sync_entries();
}

void count_in_parallel(const std::vector<Entry>& entries, unsigned jobs, size_t block_size, uint64_t part_size,
                       bool words, bool dico, Results& r) {
  if (dico) fill_dictionary(r.dictionary);
  DictionaryMatcher matcher(r.dictionary);
  // A dictionary lane a job, with parts as short as a line.
  matcher.set_lanes(jobs, 1);
  Counter counter(r.totals, words ? &r.words : nullptr, dico ? &matcher : nullptr, jobs, block_size,
                          part_size);
  size_t next = 0;
  counter.run(
      [&](OpenedEntry& opened) {
        if (next == entries.size()) return false;
        const Entry& e = entries[next++];
        opened = open_entry(AT_FDCWD, e.missing ? "/proc/self/fd/-1" : e.file->path());
        return true;
      },
      [&](size_t i, const CountedEntry& counted) {
        check(i == r.entries.size(), "entries delivered in order");
        r.entries.push_back(counted);
      });
  matcher.sync_entries();
}

void check_same(const RunCounters& a, const RunCounters& b) {
  check(a.num_car == b.num_car, "total characters");
  check(a.car_significatif == b.car_significatif, "significant characters");
  check(a.num_LF == b.num_LF, "line feeds");
  check(a.num_CR == b.num_CR, "carriage returns");
  check(a.file_count == b.file_count, "entries");
  check(a.nb_mot == b.nb_mot, "words");
}

std::string_view text_of(const Tlist_Mot& list, size_t i) { return list.word(i); }
std::string_view text_of(const DictionaryList& list, size_t i) { return list.line(i); }

template <typename List>
void check_same(const List& a, const List& b, const char* what) {
  check(a.size() == b.size(), what);
  for (size_t i = 0; i < a.size(); ++i) {
    check(text_of(a, i) == text_of(b, i), what);
    check(a.count(i) == b.count(i), what);
  }
}

}  // namespace
}  // namespace kestrino::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrino;
  using namespace kestrino::fuzz;
  FuzzedDataProvider input(data, size);
  const unsigned jobs = input.ConsumeIntegralInRange<unsigned>(1, 4);
  const size_t block_size = input.ConsumeIntegralInRange<size_t>(1, 5000);
  const uint64_t part_size = input.ConsumeIntegralInRange<uint64_t>(1, 20000);
  const bool words = input.ConsumeBool();
  const bool dico = input.ConsumeBool();
  // Each entry repeats a short pattern up to its size, so that short inputs
  // still make long entries and words longer than the blocks.
  std::vector<Entry> entries(input.ConsumeIntegralInRange<size_t>(0, 8));
  for (Entry& e : entries) {
    e.missing = input.ConsumeIntegralInRange(0, 9) == 0;
    const size_t entry_size = input.ConsumeIntegralInRange<size_t>(0, 60000);
    const std::string pattern = input.ConsumeRandomLengthString(64);
    if (e.missing) continue;
    if (!pattern.empty()) {
      while (e.bytes.size() < entry_size) e.bytes += pattern;
      e.bytes.resize(entry_size);
    }
    e.file = std::make_unique<MemoryFile>(e.bytes);
  }

  Results expected, got;
  count_one_by_one(entries, words, dico, expected);
  count_in_parallel(entries, jobs, block_size, part_size, words, dico, got);
  check(got.entries.size() == expected.entries.size(), "every entry delivered");
  for (size_t i = 0; i < got.entries.size(); ++i) {
    check(got.entries[i].outcome.readable == expected.entries[i].outcome.readable, "outcome");
    check(got.entries[i].outcome.reason == expected.entries[i].outcome.reason, "reason");
    check_same(got.entries[i].counters, expected.entries[i].counters);
  }
  check_same(got.totals, expected.totals);
  check_same(got.words, expected.words, "word list");
  check_same(got.dictionary, expected.dictionary, "dictionary counts");
  return 0;
}
