// The byte counter and the word cutter: every vector level the processor
// runs, fed the bytes cut into random blocks, gives what a plain loop over
// the whole input gives: the same counts and the same words in order.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/scan/byte_classes.h"
#include "engine/scan/byte_scan.h"
#include "engine/count/entry_counter.h"
#include "engine/count/entry_open.h"
#include "fuzz_support.h"

namespace kestrino::fuzz {
namespace {

struct Outcome {
  RunCounters counters;
  std::vector<std::string> rows;  // word=count, in order of first appearance
};

std::vector<std::string> rows_of(const Tlist_Mot& list) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < list.size(); ++i) rows.push_back(std::string(list.word(i)) + "=" + std::to_string(list.count(i)));
  return rows;
}

// The counting rules spelled out byte by byte, with a tally of its own; the
// run of word bytes that reaches the end is a word too.
Outcome reference_count(const std::string& bytes) {
  Outcome out;
  std::vector<std::pair<std::string, int64_t>> tally;
  std::unordered_map<std::string, size_t> index;  // by folded word
  std::string word;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    const bool end = i == bytes.size();
    const auto b = end ? uint8_t{0} : static_cast<uint8_t>(bytes[i]);
    if (!end) {
      ++out.counters.num_car;
      out.counters.car_significatif += Significant_chars[b];
      out.counters.num_LF += b == 10;
      out.counters.num_CR += b == 13;
    }
    if (!end && Word_chars[b]) {
      word += bytes[i];
    } else if (!word.empty()) {
      ++out.counters.nb_mot;
      std::string key = word;
      for (char& k : key) k = static_cast<char>(folded(k));
      const auto [at, added] = index.emplace(key, tally.size());
      if (added) tally.emplace_back(word, 0);
      ++tally[at->second].second;
      word.clear();
    }
  }
  for (const auto& [w, count] : tally) out.rows.push_back(w + "=" + std::to_string(count));
  return out;
}

Outcome count_in_blocks(ScanLevel level, const std::string& bytes, const std::vector<size_t>& blocks,
                        bool words) {
  Outcome out;
  Tlist_Mot list;
  {
    EntryCounter counter(out.counters, words ? &list : nullptr, nullptr, level);
    size_t done = 0;
    for (const size_t block : blocks) {
      // A copy of the block alone, so that reading past its end is caught.
      const std::vector<uint8_t> piece(bytes.begin() + done, bytes.begin() + done + block);
      counter.feed(piece.data(), piece.size());
      done += block;
    }
    counter.finish();
  }
  out.rows = rows_of(list);
  return out;
}

void expect_same(const Outcome& a, const Outcome& b, bool words) {
  check(a.counters.num_car == b.counters.num_car, "total characters");
  check(a.counters.car_significatif == b.counters.car_significatif, "significant characters");
  check(a.counters.num_LF == b.counters.num_LF, "line feeds");
  check(a.counters.num_CR == b.counters.num_CR, "carriage returns");
  if (!words) return;
  check(a.counters.nb_mot == b.counters.nb_mot, "words");
  check(a.rows == b.rows, "word list");
}

}  // namespace
}  // namespace kestrino::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrino;
  using namespace kestrino::fuzz;
  FuzzedDataProvider input(data, size);
  const bool words = input.ConsumeBool();
  std::vector<size_t> cut_sizes;
  for (int i = 0, n = input.ConsumeIntegralInRange(0, 16); i < n; ++i)
    cut_sizes.push_back(input.ConsumeIntegralInRange<size_t>(0, 200));
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  // The cut sizes repeat until the input is used up.
  std::vector<size_t> blocks;
  for (size_t done = 0, i = 0; done < bytes.size(); ++i) {
    const size_t want = cut_sizes.empty() ? bytes.size() : cut_sizes[i % cut_sizes.size()];
    const size_t block = std::min(want, bytes.size() - done);
    blocks.push_back(block);
    done += block;
    if (i > bytes.size() + cut_sizes.size()) {  // only empty blocks asked for
      blocks.push_back(bytes.size() - done);
      break;
    }
  }
  if (blocks.empty()) blocks.push_back(0);

  const Outcome reference = reference_count(bytes);
  const Outcome scalar_whole = count_in_blocks(ScanLevel::scalar, bytes, {bytes.size()}, words);
  expect_same(scalar_whole, reference, words);
  for (const ScanLevel level : {ScanLevel::scalar, ScanLevel::ssse3, ScanLevel::avx2}) {
    if (!scan_level_supported(level)) continue;
    expect_same(count_in_blocks(level, bytes, blocks, words), scalar_whole, words);
  }
  return 0;
}
