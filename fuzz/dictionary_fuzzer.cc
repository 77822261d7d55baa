// The dictionary loader and the automaton that counts every line at once,
// against a plain reference: the file's lines read byte by byte, and each
// line searched on its own from the left over the whole stream. Random
// dictionaries, scanned bytes cut into random blocks, and sometimes so few
// full rows that the automaton steps along its failure links; the automaton
// alone, or the text cut into runs that are
// looked up in the dictionary's index; and the file read whole, its lines
// listed on a thread of their own while the text is fed.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dictionary/dictionary.h"
#include "engine/dictionary/dictionary_automaton.h"
#include "engine/dictionary/dictionary_listing.h"
#include "engine/dictionary/dictionary_runs.h"
#include "fuzz_support.h"

namespace kestrino::fuzz {
namespace {

constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};

// Lines end at LF; every CR is dropped (before LF it is part of the line
// end, alone it belongs to nothing); Ctrl-Z ends the file; a line equal
// byte for byte to an earlier one adds nothing.
std::vector<std::string> reference_load(std::string file, bool skip_bom) {
  if (skip_bom && file.size() >= 3 && std::equal(kBom, kBom + 3, reinterpret_cast<const unsigned char*>(file.data()))) {
    file.erase(0, 3);
  }
  std::vector<std::string> lines;
  std::string line;
  auto end_line = [&] {
    if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    line.clear();
  };
  for (const char c : file) {
    if (c == 26) break;
    if (c == '\n') {
      end_line();
    } else if (c != '\r') {
      line += c;
    }
  }
  end_line();
  return lines;
}

int64_t reference_count(const std::string& line, const std::string& stream) {
  int64_t n = 0;
  for (size_t at = stream.find(line); at != std::string::npos; at = stream.find(line, at + line.size())) ++n;
  return n;
}

void expect_same(const DictionaryList& list, const std::vector<std::string>& lines, const std::string& stream) {
  check(list.size() == lines.size(), "number of entries");
  for (size_t i = 0; i < lines.size(); ++i) {
    check(list.line(i) == lines[i], "entry line");
    check(list.count(i) == reference_count(lines[i], stream), "entry count");
  }
}

}  // namespace
}  // namespace kestrino::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrino;
  using namespace kestrino::fuzz;
  FuzzedDataProvider input(data, size);
  const size_t dense_cells[] = {DictionaryAutomaton::kAutomatic, 1, 64, 4096};
  const size_t cells = dense_cells[input.ConsumeIntegralInRange<size_t>(0, 3)];
  const bool skip_bom = input.ConsumeBool();
  const std::string file = input.ConsumeRandomLengthString(1024);
  // Repeated, the scanned bytes reach the sizes that are walked in several
  // streams at once.
  const size_t repeat = input.ConsumeIntegralInRange<size_t>(1, 40);
  const std::string piece = input.ConsumeRandomLengthString(4096);
  std::string scanned;
  for (size_t k = 0; k < repeat; ++k) scanned += piece;

  DictionaryList list;
  const MemoryFile dictionary(file);
  DictionaryOptions options;
  options.skip_utf8_bom = skip_bom;
  // Read whole, or by blocks as a file too large for that would be.
  if (input.ConsumeBool()) options.whole_up_to = 0;
  check(Lecture_du_dictionnaire(dictionary.path(), list, {}, options) == DictionaryStatus::loaded, "loaded");
  const std::vector<std::string> lines = reference_load(file, skip_bom);
  expect_same(list, lines, "");
  if (list.empty()) return 0;

  // The same file read whole and listed on a thread of its own, counted by
  // the matcher the counters use while its lines are still being listed.
  DictionaryList apart_list;
  ByteBuffer bytes;
  bytes.resize(file.size());
  std::copy(file.begin(), file.end(), bytes.data());
  DictionaryListing listing(apart_list, std::move(bytes), DictionaryOptions{skip_bom});
  DictionaryMatcher apart(apart_list, &listing);
  apart.set_lanes(input.ConsumeBool() ? 2 : 1);

  std::unique_ptr<DictionaryAutomaton> whole;
  // Or the text cut into runs at the bytes no line holds, the short ones
  // looked up and the long ones walked by the whole automaton.
  std::unique_ptr<DictionaryRunMatcher> runs;
  if (input.ConsumeBool()) {
    const size_t kept_bytes[] = {0, 20, DictionaryRunMatcher::kKeptBytes};
    whole = std::make_unique<DictionaryAutomaton>(list, cells);
    runs = std::make_unique<DictionaryRunMatcher>(
        list, [&](const uint8_t* bytes, size_t n) { whole->feed(bytes, n); },
        input.ConsumeIntegralInRange<size_t>(1, DictionaryRunMatcher::kShortRun),
        kept_bytes[input.ConsumeIntegralInRange<size_t>(0, 2)],
        input.ConsumeBool() ? DictionaryRunMatcher::kDirectCells : input.ConsumeIntegralInRange<size_t>(0, 300));
    if (!runs->splits_stream()) runs.reset();
  }
  if (!whole) {
    whole = std::make_unique<DictionaryAutomaton>(list, cells);
    whole->make_lanes(2, 1);
  }
  // The whole automaton may leave the latter part of a block to another
  // lane's walk from the root, joined afterwards, as another thread would.
  auto feed = [&](const uint8_t* bytes, size_t n) {
    apart.feed(bytes, n);
    if (runs) return runs->feed(bytes, n);
    const size_t split = input.ConsumeBool() ? input.ConsumeIntegralInRange<size_t>(0, n) : n;
    whole->feed(bytes, split);
    if (split == n) return;
    DictionaryAutomaton::LanePart second;
    const size_t before = static_cast<size_t>(bytes - reinterpret_cast<const uint8_t*>(scanned.data())) + split;
    whole->walk_part(1, bytes + split, std::min(before, whole->longest()), n - split, second);
    whole->join_part(second, n - split);
  };
  auto sync = [&] {
    if (runs) runs->sync_entries();
    whole->sync_entries();
    apart.sync_entries();
    listing.wait();
  };
  size_t done = 0;
  while (done < scanned.size()) {
    size_t block = std::min(scanned.size() - done, input.ConsumeIntegralInRange<size_t>(0, repeat > 4 ? 70000 : 300));
    if (input.remaining_bytes() == 0) block = scanned.size() - done;
    feed(reinterpret_cast<const uint8_t*>(scanned.data()) + done, block);
    done += block;
    // Reading the counts midway must not disturb the counting.
    if (input.ConsumeBool()) {
      sync();
      expect_same(list, lines, scanned.substr(0, done));
      expect_same(apart_list, lines, scanned.substr(0, done));
    }
  }
  sync();
  expect_same(list, lines, scanned);
  expect_same(apart_list, lines, scanned);
  return 0;
}
