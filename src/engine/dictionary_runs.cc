#include "engine/dictionary_runs.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace kestrino {
namespace {

// Lookups are made in batches of about this many substrings; a batch ends
// with a run.
constexpr size_t kBatch = 256;
// Runs are cut in batches of this many, so that their slots are fetched
// together.
constexpr size_t kRunBatch = 32;
// The most distinct runs held before they are looked up.
constexpr size_t kMostKept = size_t{1} << 18;
// A full tally whose runs came fewer times than this each, on average,
// shows a text that seldom repeats: from then on it is walked whole.
constexpr size_t kLeastRepeats = 4;
// Fewer distinct runs than this tell nothing about the text.
constexpr size_t kTellingRuns = 4096;
// Enough for the words of most texts without growing, and large enough to
// lie on huge pages.
constexpr size_t kFirstSlots = size_t{1} << 17;

// The lengths, among `lengths`, that fit in `room` bytes.
uint64_t lengths_within(uint64_t lengths, size_t room) {
  return room >= 64 ? lengths : lengths & ((uint64_t{1} << room) - 1);
}

// The first min(n, 8) bytes at `p` as they lie in memory, the rest zero.
// `readable_past`: 8 bytes from `p` on may be read.
uint64_t head_of(const uint8_t* p, size_t n, bool readable_past) {
  uint64_t head = 0;
  if (n >= 8 || (readable_past && std::endian::native == std::endian::little)) {
    std::memcpy(&head, p, 8);
    if (n < 8) head &= (uint64_t{1} << (8 * n)) - 1;
  } else {
    std::memcpy(&head, p, n);
  }
  return head;
}

}  // namespace

DictionaryRunMatcher::DictionaryRunMatcher(DictionaryList& list, LongRunWalker long_runs, size_t short_run,
                                           size_t kept_bytes)
    : list_(list),
      long_runs_(std::move(long_runs)),
      short_run_(std::min<size_t>(short_run, 64)),
      kept_bytes_(std::min<size_t>(kept_bytes, UINT32_MAX / 2)),
      lengths_(lengths_within(list.short_lengths(), short_run_)),
      kept_runs_(kFirstSlots, Kept{}) {
  for (const char c : list_.all_bytes()) line_byte_[static_cast<uint8_t>(c)] = true;
  for (int b = 0; b < 256 && barrier_ < 0; ++b) {
    if (!line_byte_[b]) barrier_ = b;
  }
}

void DictionaryRunMatcher::feed(const uint8_t* data, size_t size) {
  if (walk_all_) return walk_long(data, size);
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  if (long_ || !open_.empty()) {
    const uint8_t* q = run_end(p, end);
    continue_open_run(p, static_cast<size_t>(q - p));
    if (q == end) return;
    end_open_run();
    p = q;
  }
  while (p < end) {
    if (walk_all_) return walk_long(p, static_cast<size_t>(end - p));
    take_runs(end, p);
  }
}

// Cuts a batch of the runs from `p` on, and tallies the short ones. The
// last run, which `end` may cut short, stays open.
void DictionaryRunMatcher::take_runs(const uint8_t* end, const uint8_t*& p) {
  struct Cut {
    const uint8_t* bytes;
    size_t size;
    uint32_t hash;
  };
  Cut cuts[kRunBatch];
  size_t count = 0;
  make_room(kRunBatch);
  if (walk_all_) return;
  const size_t mask = kept_runs_.size() - 1;
  while (count < kRunBatch) {
    while (p < end && !line_byte_[*p]) ++p;
    if (p == end) break;
    const uint8_t* q = run_end(p + 1, end);
    const size_t size = static_cast<size_t>(q - p);
    if (q == end) {
      open_run(p, size);
      p = end;
      break;
    }
    if (size > short_run_) {
      walk_long(p, size);
      end_long_run();
    } else {
      const uint32_t hash = DictionaryList::hash_of({reinterpret_cast<const char*>(p), size});
      __builtin_prefetch(kept_runs_.data() + (hash & mask));
      cuts[count++] = Cut{p, size, hash};
    }
    p = q;
  }
  for (size_t k = 0; k < count; ++k) keep(cuts[k].bytes, cuts[k].size, cuts[k].hash, cuts[k].bytes + 8 <= end);
}

// The run reaches the end of what was fed: it may go on in the next bytes.
void DictionaryRunMatcher::open_run(const uint8_t* data, size_t size) {
  if (size <= short_run_) {
    open_.assign(reinterpret_cast<const char*>(data), size);
    return;
  }
  walk_long(data, size);
  long_ = true;
}

void DictionaryRunMatcher::continue_open_run(const uint8_t* data, size_t size) {
  if (!long_ && open_.size() + size > short_run_) {
    // The automaton counts the run from its first byte: what was counted
    // of it here is taken back.
    if (open_counted_ > 0) count_once(reinterpret_cast<const uint8_t*>(open_.data()), open_counted_, -1, 0);
    walk_long(reinterpret_cast<const uint8_t*>(open_.data()), open_.size());
    open_.clear();
    open_counted_ = 0;
    long_ = true;
  }
  if (long_) {
    walk_long(data, size);
  } else {
    open_.append(reinterpret_cast<const char*>(data), size);
  }
}

void DictionaryRunMatcher::end_open_run() {
  if (long_) {
    long_ = false;
    return end_long_run();
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(open_.data());
  if (open_counted_ > 0) {
    count_once(bytes, open_.size(), 1, open_counted_);
  } else {
    make_room(1);
    keep(bytes, open_.size(), DictionaryList::hash_of(open_), false);
  }
  open_.clear();
  open_counted_ = 0;
}

void DictionaryRunMatcher::end_long_run() {
  const uint8_t barrier = static_cast<uint8_t>(barrier_);
  walk_long(&barrier, 1);
}

// Room to keep `runs` more runs without growing the table or passing the
// bounds on what is held.
void DictionaryRunMatcher::make_room(size_t runs) {
  if (kept_count_ + runs > kMostKept || kept_.size() + runs * short_run_ > kept_bytes_) {
    // Between runs: the automaton stands at the root.
    if (kept_count_ >= kTellingRuns && runs_seen_ < kLeastRepeats * kept_count_) walk_all_ = true;
    look_up_kept();
  }
  while ((kept_count_ + runs) * 2 > kept_runs_.size()) grow_index();
}

void DictionaryRunMatcher::keep(const uint8_t* data, size_t size, uint32_t hash, bool readable_past) {
  const uint64_t head = head_of(data, size, readable_past);
  const size_t mask = kept_runs_.size() - 1;
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    Kept& kept = kept_runs_[s];
    if (kept.times == 0) {
      ++runs_seen_;
      kept = Kept{head, 1, static_cast<uint32_t>(size), static_cast<uint32_t>(kept_.size())};
      if (size > 8) kept_.append(reinterpret_cast<const char*>(data), size);
      ++kept_count_;
      return;
    }
    if (kept.head == head && kept.size == size &&
        (size <= 8 || std::memcmp(kept_.data() + kept.offset + 8, data + 8, size - 8) == 0)) {
      ++runs_seen_;
      ++kept.times;
      return;
    }
  }
}

const uint8_t* DictionaryRunMatcher::bytes_of(const Kept& kept) const {
  return kept.size <= 8 ? reinterpret_cast<const uint8_t*>(&kept.head)
                        : reinterpret_cast<const uint8_t*>(kept_.data()) + kept.offset;
}

void DictionaryRunMatcher::grow_index() {
  std::vector<Kept, HugePageAllocator<Kept>> grown(kept_runs_.size() * 2, Kept{});
  const size_t mask = grown.size() - 1;
  for (const Kept& kept : kept_runs_) {
    if (kept.times == 0) continue;
    size_t s = DictionaryList::hash_of({reinterpret_cast<const char*>(bytes_of(kept)), kept.size}) & mask;
    while (grown[s].times != 0) s = (s + 1) & mask;
    grown[s] = kept;
  }
  kept_runs_.swap(grown);
}

void DictionaryRunMatcher::look_up_kept() {
  for (const Kept& kept : kept_runs_) {
    if (kept.times == 0) continue;
    add_run(bytes_of(kept), kept.size, kept.times);
    if (candidates_.size() >= kBatch) look_up(0);
  }
  look_up(0);
  std::fill(kept_runs_.begin(), kept_runs_.end(), Kept{});
  kept_count_ = 0;
  runs_seen_ = 0;
  kept_.clear();
}

// Every substring of the run as long as some line is a candidate.
void DictionaryRunMatcher::add_run(const uint8_t* bytes, size_t size, int64_t times) {
  const uint32_t run = static_cast<uint32_t>(runs_.size());
  runs_.push_back(Run{bytes, static_cast<uint32_t>(size), times});
  for (size_t at = 0; at < size; ++at) {
    for (uint64_t lengths = lengths_within(lengths_, size - at); lengths != 0; lengths &= lengths - 1) {
      const size_t n = static_cast<size_t>(__builtin_ctzll(lengths)) + 1;
      const std::string_view line(reinterpret_cast<const char*>(bytes + at), n);
      candidates_.push_back(Candidate{run, static_cast<uint8_t>(at), static_cast<uint8_t>(n)});
      lines_.push_back(line);
      hashes_.push_back(DictionaryList::hash_of(line));
    }
  }
}

void DictionaryRunMatcher::look_up(size_t from) {
  entries_.resize(candidates_.size());
  list_.find_all(lines_.data(), hashes_.data(), candidates_.size(), entries_.data());
  finds_.clear();
  for (size_t k = 0; k < candidates_.size(); ++k) {
    if (entries_[k] == DictionaryList::npos) continue;
    const Candidate& c = candidates_[k];
    finds_.push_back(Find{c.run, static_cast<uint32_t>(entries_[k]), c.at, c.size});
  }
  for (size_t i = 0; i < finds_.size();) {
    size_t j = i + 1;
    while (j < finds_.size() && finds_[j].run == finds_[i].run) ++j;
    settle_run(finds_.data() + i, finds_.data() + j, runs_[finds_[i].run].times, from);
    i = j;
  }
  runs_.clear();
  candidates_.clear();
  lines_.clear();
  hashes_.clear();
}

// Each line on its own, from the left, without overlap: a find counts when
// it starts at or after the end of the line's last counted one.
void DictionaryRunMatcher::settle_run(Find* begin, Find* end, int64_t times, size_t from) {
  std::sort(begin, end, [](const Find& a, const Find& b) { return a.entry != b.entry ? a.entry < b.entry : a.at < b.at; });
  for (Find* f = begin; f < end;) {
    const uint32_t entry = f->entry;
    size_t free_from = 0;
    int64_t found = 0;
    for (; f < end && f->entry == entry; ++f) {
      if (f->at < free_from) continue;
      free_from = size_t{f->at} + f->size;
      if (free_from > from) ++found;
    }
    if (found != 0) list_.add_count(entry, found * times);
  }
}

void DictionaryRunMatcher::count_once(const uint8_t* bytes, size_t size, int64_t times, size_t from) {
  add_run(bytes, size, times);
  look_up(from);
}

void DictionaryRunMatcher::sync_entries() {
  look_up_kept();
  if (long_ || open_.empty()) return;
  // The run may go on: its occurrences so far count now, and those that end
  // further on when it ends.
  count_once(reinterpret_cast<const uint8_t*>(open_.data()), open_.size(), 1, open_counted_);
  open_counted_ = open_.size();
}

}  // namespace kestrino
