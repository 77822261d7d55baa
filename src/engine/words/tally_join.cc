#include "engine/words/tally_join.h"

#include <atomic>
#include <span>
#include <thread>

#include "engine/base/thread_start.h"
#include "engine/words/folded_key.h"

namespace kestrino {
namespace {

// How finely the words are shared out between the threads that count them:
// many more shares than threads, taken in turn, so that a thread held up by
// other work on the machine leaves more of them to the others.
constexpr unsigned kShareBits = 6;

const uint8_t* bytes_of(std::string_view w) { return reinterpret_cast<const uint8_t*>(w.data()); }

// Each word of share `share` of every part is counted where it first
// appears: in `into`, or else in the first part that holds it. A part's
// entry whose count went elsewhere is left with count 0; those left with a
// count are the words new to `into`. Only this share's entries are read or
// written, in `into` and in every part.
void count_share(Tlist_Mot& into, std::span<Tlist_Mot* const> parts, size_t share) {
  for (size_t p = 0; p < parts.size(); ++p) {
    Tlist_Mot& part = *parts[p];
    part.visit_share(kShareBits, share, [&](size_t i) {
      const std::string_view word = part.key(i);
      const FoldedKey key = folded_key(bytes_of(word), word.size());
      if (const int64_t j = into.find(word, key); j >= 0) {
        into.add_count(static_cast<size_t>(j), part.count(i));
        part.set_count(i, 0);
        return;
      }
      for (size_t q = 0; q < p; ++q) {
        if (const int64_t j = parts[q]->find(word, key); j >= 0) {
          parts[q]->add_count(static_cast<size_t>(j), part.count(i));
          part.set_count(i, 0);
          return;
        }
      }
    });
  }
}

void count_shares(Tlist_Mot& into, const std::vector<Tlist_Mot*>& parts, unsigned threads) {
  std::atomic<size_t> next_share{0};
  const auto take_shares = [&] {
    for (size_t share; (share = next_share.fetch_add(1, std::memory_order_relaxed)) < (size_t{1} << kShareBits);) {
      count_share(into, parts, share);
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
  if (parts.empty()) return;
  count_shares(into, parts, std::max(threads, 1u));
  for (Tlist_Mot* part : parts) into.Take_all_of(*part);
}

}  // namespace kestrino
