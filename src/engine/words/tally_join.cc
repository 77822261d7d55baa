#include "engine/words/tally_join.h"

#include <atomic>
#include <memory>
#include <span>
#include <thread>

#include "engine/base/thread_start.h"
#include "engine/words/folded_key.h"

namespace kestrino {
namespace {

// How finely the words are shared out between the threads that count them:
// many more shares than threads, taken in turn, so that a thread held up by
// other work on the machine leaves more of them to the others. "--words,
// 256 MB" at 15 jobs, load average 15 (bench/engine.sh): 381 ms with 64
// shares, 439 with 16.
constexpr unsigned kShareBits = 6;

const uint8_t* bytes_of(std::string_view w) { return reinterpret_cast<const uint8_t*>(w.data()); }

// What the threads share: the lists, and for each part a mark per entry,
// set when the entry is the word's first appearance, which the join then
// appends. Each entry and its mark is only read or written by the thread
// of its share.
struct Join {
  Tlist_Mot& into;
  std::span<Tlist_Mot* const> parts;
  std::vector<std::unique_ptr<uint8_t[]>> first;
};

// Each word of share `share` of every part is counted where it first
// appears: in `into`, or else in the first part that holds it, whose entry
// is marked. A part's entry whose count went elsewhere is left with count 0.
// The words of a part are looked up a batch at a time, their slots in
// `into` prefetched as the batch fills, so that the lookups overlap their
// cache misses. Without this and the prefetch of Take_marked_of(), load
// average 14 (bench/engine.sh): "--words, 256 MB" at 15 jobs took 457 ms
// rather than 407, "2,000,000 distinct words" 450 rather than 340.
void count_share(Join& join, size_t share) {
  constexpr size_t kBatch = 16;
  struct Pending {
    size_t i;
    FoldedKey key;
  } batch[kBatch];
  for (size_t p = 0; p < join.parts.size(); ++p) {
    Tlist_Mot& part = *join.parts[p];
    size_t pending = 0;
    const auto settle = [&] {
      for (size_t b = 0; b < pending; ++b) {
        const size_t i = batch[b].i;
        const std::string_view word = part.key(i);
        const auto count_under = [&](Tlist_Mot& list) {
          const int64_t j = list.find(word, batch[b].key);
          if (j < 0) return false;
          list.add_count(static_cast<size_t>(j), part.count(i));
          part.set_count(i, 0);
          return true;
        };
        if (count_under(join.into)) continue;
        size_t q = 0;
        while (q < p && !count_under(*join.parts[q])) ++q;
        if (q == p) join.first[p][i] = 1;
      }
      pending = 0;
    };
    part.visit_share(kShareBits, share, [&](size_t i) {
      const std::string_view word = part.key(i);
      batch[pending] = Pending{i, folded_key(bytes_of(word), word.size())};
      join.into.prefetch(batch[pending].key);
      if (++pending == kBatch) settle();
    });
    settle();
  }
}

void count_shares(Join& join, unsigned threads) {
  std::atomic<size_t> next_share{0};
  const auto take_shares = [&] {
    for (size_t share; (share = next_share.fetch_add(1, std::memory_order_relaxed)) < (size_t{1} << kShareBits);) {
      count_share(join, share);
    }
  };
  std::vector<std::thread> helpers;
  try {
    while (helpers.size() + 1 < threads) helpers.push_back(start_thread(take_shares));
  } catch (const ThreadStartError&) {  // the threads started share the work
  }
  take_shares();
  for (std::thread& t : helpers) t.join();
}

}  // namespace

void join_tallies(Tlist_Mot& into, const std::vector<Tlist_Mot*>& parts, unsigned threads) {
  Join join{into, parts, {}};
  for (const Tlist_Mot* part : parts) join.first.emplace_back(new uint8_t[part->size()]());
  count_shares(join, std::max(threads, 1u));
  for (size_t p = 0; p < parts.size(); ++p) {
    into.Take_marked_of(*parts[p], join.first[p].get());
    join.first[p].reset();
  }
}

}  // namespace kestrino
