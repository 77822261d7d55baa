// The dictionary loader and the automaton that matches every entry at once,
// against a plain reference: the file's lines read byte by byte, and each
// entry matched on its own. Random dictionaries, scanned bytes cut into
// random blocks, and a cache small enough to be dropped and rebuilt.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/dictionary.h"
#include "engine/dictionary_automaton.h"
#include "fuzz_support.h"

namespace kestrino::fuzz {
namespace {

struct Entry {
  std::string word;
  int64_t count = 1;
  size_t match_pos = 0;
};

void add_line(std::vector<Entry>& entries, const std::string& line) {
  if (line.empty()) return;
  for (Entry& e : entries) {
    if (same_folded(e.word, line)) {
      ++e.count;
      return;
    }
  }
  entries.push_back({line});
}

// Lines end at LF; every CR is dropped (before LF it is part of the line
// end, alone it belongs to nothing); Ctrl-Z ends the file.
std::vector<Entry> reference_load(const std::string& file) {
  std::vector<Entry> entries;
  std::string line;
  for (const char c : file) {
    if (c == 26) break;
    if (c == '\r') continue;
    if (c == '\n') {
      add_line(entries, line);
      line.clear();
    } else {
      line += c;
    }
  }
  add_line(entries, line);
  return entries;
}

// A breaking byte is never compared again with the word's first byte.
void reference_check(std::vector<Entry>& entries, unsigned char b) {
  for (Entry& e : entries) {
    if (static_cast<unsigned char>(e.word[e.match_pos]) == b) {
      if (++e.match_pos == e.word.size()) {
        ++e.count;
        e.match_pos = 0;
      }
    } else {
      e.match_pos = 0;
    }
  }
}

void expect_same(const Tlist_Mot& list, const std::vector<Entry>& reference) {
  check(list.size() == reference.size(), "number of entries");
  for (size_t i = 0; i < reference.size(); ++i) {
    check(list.word(i) == reference[i].word, "entry word");
    check(list.len(i) == static_cast<int64_t>(reference[i].word.size()), "entry length");
    check(list.count(i) == reference[i].count, "entry count");
    check(list.match_pos(i) == static_cast<int64_t>(reference[i].match_pos), "entry match position");
  }
}

}  // namespace
}  // namespace kestrino::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrino;
  using namespace kestrino::fuzz;
  FuzzedDataProvider input(data, size);
  const size_t cache_limits[] = {DictionaryAutomaton::kDefaultCacheLimit, 1u << 16, 1u << 12};
  const size_t cache_limit = cache_limits[input.ConsumeIntegralInRange<size_t>(0, 2)];
  const std::string file = input.ConsumeRandomLengthString(1024);
  const std::string scanned = input.ConsumeRandomLengthString(4096);

  Tlist_Mot list;
  const MemoryFile dictionary(file);
  check(Lecture_du_dictionnaire(dictionary.path(), list, {}) == DictionaryStatus::loaded, "loaded");
  std::vector<Entry> reference = reference_load(file);
  expect_same(list, reference);
  if (list.empty()) return 0;

  DictionaryAutomaton automaton(list, cache_limit);
  size_t done = 0;
  while (done < scanned.size()) {
    const size_t block = std::min(scanned.size() - done, input.ConsumeIntegralInRange<size_t>(0, 300));
    automaton.feed(reinterpret_cast<const uint8_t*>(scanned.data()) + done, block);
    for (size_t i = done; i < done + block; ++i) reference_check(reference, scanned[i]);
    done += block;
    // Reading the counts midway must not disturb the matching.
    if (input.ConsumeBool()) {
      automaton.sync_entries();
      expect_same(list, reference);
    }
    if (input.remaining_bytes() == 0 && done < scanned.size()) {
      automaton.feed(reinterpret_cast<const uint8_t*>(scanned.data()) + done, scanned.size() - done);
      for (size_t i = done; i < scanned.size(); ++i) reference_check(reference, scanned[i]);
      done = scanned.size();
    }
  }
  automaton.sync_entries();
  expect_same(list, reference);
  return 0;
}
