// Throughput of the dictionary automaton on text-like data, for
// dictionaries of growing size: the cost per byte should stay nearly flat.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/dictionary/dictionary.h"
#include "engine/dictionary/dictionary_automaton.h"
#include "engine/words/word_tally.h"

namespace kestrino {
namespace {

constexpr size_t kVocabulary = 20000;
// 16u << 20 is 16 MiB of text.
constexpr size_t kTextBytes = 16u << 20;

// Distinct words (as a dictionary holds them), short ones more common.
std::vector<std::string> make_vocabulary(std::mt19937& rng) {
  // Weights are indexed by length, so length 0 weighs 0 and never comes out; of a total weight of
  // 92, lengths 4 and 5 each take 11/92.
  std::discrete_distribution<int> length({0, 3, 8, 10, 11, 11, 10, 9, 8, 7, 6, 5, 4});
  // roll spans 0 to 19, so each of the two changes below hits one word in twenty.
  std::uniform_int_distribution<int> letter('a', 'z'), roll(0, 19);
  Tlist_Mot seen;
  std::vector<std::string> words;
  while (words.size() < kVocabulary) {
    std::string w(length(rng), '\0');
    for (char& c : w) c = static_cast<char>(letter(rng));
    if (roll(rng) == 0) w[0] = static_cast<char>(w[0] - 32);
    if (roll(rng) == 1) w.back() = '\xe9';
    // A word is kept only when Add_mot grew the tally, so whatever the tally takes as already seen
    // is dropped and another is drawn.
    const size_t before = seen.size();
    seen.Add_mot(w);
    if (seen.size() > before) words.push_back(std::move(w));
  }
  return words;
}

// Words with a Zipf-like frequency, separated by spaces, punctuation and
// line ends: a stand-in for source files and prose.
const std::string& text() {
  // Built once, with seed 1, on the first call, so every benchmark and every size scans the same
  // bytes.
  static const std::string data = [] {
    std::mt19937 rng(1);
    const std::vector<std::string> vocabulary = make_vocabulary(rng);
    std::vector<double> weights(vocabulary.size());
    // Weight 1/(i+1): the first word is drawn twice as often as the second and ten times as often
    // as the tenth.
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = 1.0 / static_cast<double>(i + 1);
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    const char* separators[] = {" ", " ", " ", " ", ", ", ". ", " (", ") ", "\r\n", "\n"};
    std::string out;
    // The extra 64 bytes hold the last word and separator that pass kTextBytes before resize cuts
    // them off.
    out.reserve(kTextBytes + 64);
    while (out.size() < kTextBytes) {
      out += vocabulary[pick(rng)];
      out += separators[rng() % std::size(separators)];
    }
    out.resize(kTextBytes);
    return out;
  }();
  return data;
}

DictionaryList dictionary_of(size_t words) {
  std::mt19937 rng(2);
  std::vector<std::string> vocabulary = make_vocabulary(rng);
  std::shuffle(vocabulary.begin(), vocabulary.end(), rng);
  DictionaryList list;
  // words must not exceed kVocabulary, or vocabulary[i] reads past the end.
  for (size_t i = 0; i < words; ++i) list.add_line(vocabulary[i]);
  return list;
}

void BM_DictionaryMatcher(benchmark::State& state) {
  const std::string& data = text();
  constexpr size_t kBlock = 256 * 1024;  // the file counter's read block
  DictionaryList list = dictionary_of(static_cast<size_t>(state.range(0)));
  DictionaryAutomaton matcher(list);
  for (auto _ : state) {
    // 16 MiB in 256 KiB blocks makes 64 feed calls per iteration.
    for (size_t at = 0; at < data.size(); at += kBlock) {
      matcher.feed(reinterpret_cast<const uint8_t*>(data.data()) + at,
                   std::min(kBlock, data.size() - at));
    }
  }
  // The matcher is never reset, so counts sum over all iterations; hence the division by
  // iterations times the text size below.
  matcher.sync_entries();
  benchmark::DoNotOptimize(list.count(0));
  int64_t matches = 0;
  for (size_t i = 0; i < list.size(); ++i) matches += list.count(i);
  state.counters["matches_per_kb"] =
      1024.0 * static_cast<double>(matches) / static_cast<double>(state.iterations() * data.size());
  state.counters["states"] = static_cast<double>(matcher.states());
  state.counters["dense_states"] = static_cast<double>(matcher.dense_states());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_DictionaryMatcher)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrino

BENCHMARK_MAIN();
