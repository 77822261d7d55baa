// Inner loops of the counter on text-like bytes: class counts alone, with
// words cut and tallied, per instruction-set level and text mode; the tally
// alone; and the tally on distinct words.
// Uses bench/out/corpus/corpus.txt and its UTF-8 copy
// bench/out/corpus/utf8/corpus.txt when present (first 8 MB), else a
// synthetic text of the same kind.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/count/entry_counter.h"
#include "engine/scan/byte_scan.h"
#include "engine/count/entry_read.h"
#include "engine/words/word_tally.h"

#ifndef KESTRINO_BENCH_CORPUS
#define KESTRINO_BENCH_CORPUS "bench/out/corpus/corpus.txt"
#endif
#ifndef KESTRINO_BENCH_UTF8_CORPUS
#define KESTRINO_BENCH_UTF8_CORPUS "bench/out/corpus/utf8/corpus.txt"
#endif

namespace kestrino {
namespace {

constexpr size_t kTextSize = 8 << 20;

// Words of a-z; with `accents`, one in twelve letters is an accented
// Latin letter in UTF-8 instead.
std::string synthetic_text(bool accents) {
  static const char* const kAccented[] = {"\xC3\xA9", "\xC3\xA8", "\xC3\xA0", "\xC3\xA7", "\xC3\x89"};
  std::mt19937 rng(5);
  std::vector<std::string> vocab;
  for (int i = 0; i < 50000; ++i) {
    std::string w;
    for (size_t n = 1 + rng() % 12; n > 0; --n) {
      if (accents && rng() % 12 == 0) {
        w += kAccented[rng() % 5];
      } else {
        w += static_cast<char>('a' + rng() % 26);
      }
    }
    vocab.push_back(w);
  }
  std::string text;
  text.reserve(kTextSize);
  std::geometric_distribution<int> rank(0.002);
  while (text.size() < kTextSize) {
    text += vocab[static_cast<size_t>(rank(rng)) % vocab.size()];
    text += (rng() % 10 == 0) ? "\r\n" : " ";
  }
  text.resize(kTextSize);
  return text;
}

std::string read_text(const char* path, bool accents) {
  std::string s(kTextSize, '\0');
  std::ifstream in(path, std::ios::binary);
  if (in.read(s.data(), static_cast<std::streamsize>(s.size()))) return s;
  return synthetic_text(accents);
}

const std::string& text() {
  static const std::string t = read_text(KESTRINO_BENCH_CORPUS, false);
  return t;
}

const std::string& utf8_text() {
  static const std::string t = read_text(KESTRINO_BENCH_UTF8_CORPUS, true);
  return t;
}

// Feeds `text` in blocks of the size the file counter reads.
void run_counter(benchmark::State& state, const std::string& text, bool words, TextMode mode) {
  const auto level = static_cast<ScanLevel>(state.range(0));
  if (!scan_level_supported(level)) {
    state.SkipWithError("not supported here");
    return;
  }
  state.SetLabel(scan_level_name(level));
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (auto _ : state) {
    RunCounters counters;
    Tlist_Mot list;
    EntryCounter counter(counters, words ? &list : nullptr, nullptr, level, mode);
    for (size_t at = 0; at < text.size(); at += kReadBlock)
      counter.feed(bytes + at, std::min(kReadBlock, text.size() - at));
    counter.finish();
    benchmark::DoNotOptimize(counters);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CountTotals(benchmark::State& state) { run_counter(state, text(), false, TextMode::windows_1252); }
void BM_CountWithWords(benchmark::State& state) { run_counter(state, text(), true, TextMode::windows_1252); }
// The UTF-8 mode on mostly ASCII text with accented letters, against the
// byte mode on the same bytes.
void BM_Utf8CountTotals(benchmark::State& state) { run_counter(state, utf8_text(), false, TextMode::utf_8); }
void BM_Utf8CountWithWords(benchmark::State& state) { run_counter(state, utf8_text(), true, TextMode::utf_8); }
void BM_Utf8TextByteMode(benchmark::State& state) {
  run_counter(state, utf8_text(), true, TextMode::windows_1252);
}

BENCHMARK(BM_CountTotals)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountWithWords)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8CountTotals)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8CountWithWords)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8TextByteMode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The tally alone, on the words of the text as the counter would hand them.
void BM_TallyAddMot(benchmark::State& state) {
  std::vector<std::string> words;
  {
    RunCounters counters;
    Tlist_Mot list;
    EntryCounter counter(counters, &list, nullptr);
    counter.feed(reinterpret_cast<const uint8_t*>(text().data()), 1 << 20);
    for (size_t e = 0; e < list.size(); ++e)
      for (int64_t i = 0; i < std::min<int64_t>(list.count(e), 4); ++i) words.emplace_back(list.word(e));
  }
  std::shuffle(words.begin(), words.end(), std::mt19937(3));
  for (auto _ : state) {
    Tlist_Mot list;
    for (const std::string& w : words) list.Add_mot(w);
    benchmark::DoNotOptimize(list.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}
BENCHMARK(BM_TallyAddMot)->Unit(benchmark::kMillisecond);

// The tally alone on distinct words (as a large log or hex dump has them),
// cut from one text as the counter cuts them: the time per word should
// hardly grow with the number of words.
void BM_TallyDistinctWords(benchmark::State& state) {
  const auto n = static_cast<uint64_t>(state.range(0));
  std::string words;
  words.reserve(n * 12);
  char word[16];
  for (uint64_t i = 0; i < n; ++i) {
    std::snprintf(word, sizeof word, "w%010llx ",
                  static_cast<unsigned long long>((i * 0x9E3779B97Full) & ((1ull << 40) - 1)));
    words += word;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
  for (auto _ : state) {
    RunCounters counters;
    Tlist_Mot list;
    {
      EntryCounter counter(counters, &list, nullptr);
      for (size_t at = 0; at < words.size(); at += kReadBlock)
        counter.feed(bytes + at, std::min(kReadBlock, words.size() - at));
    }
    benchmark::DoNotOptimize(list.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_TallyDistinctWords)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrino

BENCHMARK_MAIN();
