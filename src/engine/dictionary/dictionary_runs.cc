#include "engine/dictionary/dictionary_runs.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/base/thread_start.h"
#include "engine/dictionary/dictionary_listing.h"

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
// A tally of fewer runs than this is looked up on one thread.
constexpr size_t kSharedRuns = 8192;
// The slots of the tally a thread takes at a time when threads share the
// lookups.
constexpr size_t kSharedPiece = 4096;
// A run's finds up to this many are settled without sorting them.
constexpr size_t kFewFinds = 32;
// The runs whose cells and marks are fetched together.
constexpr size_t kProbedRuns = 8;
// Marks made per line before a substring's first bytes are worth
// checking: with fewer, too many substrings would find a mark.
constexpr uint64_t kMarksPerLine = 4;
// The bits of the marks: up to 2 MiB.
constexpr unsigned kMostMarkBits = 24;
constexpr unsigned kLeastMarkBits = 12;

// 2^64 divided by the golden ratio, odd: a key multiplied by it has every
// bit of the key in its top bits, which pick the mark (Fibonacci hashing).
constexpr uint64_t kGoldenRatio64 = 0x9E3779B97F4A7C15ull;

// Joins every thread started, however the scope that holds it ends.
class JoinAll {
 public:
  explicit JoinAll(std::vector<std::thread>& threads) : threads_(threads) {}
  JoinAll(const JoinAll&) = delete;
  JoinAll& operator=(const JoinAll&) = delete;
  ~JoinAll() {
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::vector<std::thread>& threads_;
};

// The bytes some line holds: those of `listing`, when not null, which
// knows them before its lines are listed, else those of `list`.
ByteSet bytes_held(const DictionaryList& list, const DictionaryListing* listing) {
  ByteSet set;
  if (listing != nullptr) {
    for (int b = 0; b < 256; ++b) set.holds[b] = listing->holds(static_cast<uint8_t>(b));
  } else {
    for (const char c : list.all_bytes()) set.holds[static_cast<uint8_t>(c)] = true;
  }
  return set;
}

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
                                           size_t kept_bytes, size_t direct_cells, DictionaryListing* listing)
    : list_(list),
      long_runs_(std::move(long_runs)),
      short_run_(std::min<size_t>(short_run, 64)),
      kept_bytes_(std::min(kept_bytes, kMostKeptBytes)),
      direct_cells_(direct_cells),
      listing_(listing),
      kept_runs_(kFirstSlots, Kept{}) {
  line_bytes_ = bytes_held(list_, listing_);
  line_bytes_.make_tables();
  for (int b = 0; b < 256 && barrier_ < 0; ++b) {
    if (!line_bytes_.holds[b]) barrier_ = b;
  }
  if (!splits_stream()) return;
  if (listing_ == nullptr) {
    plan_tables(list_.short_lengths(), list_.size());
    add_to_tables(0, list_.size());
    get_ready();
  } else {
    // The lines' lengths are not known yet: tables for every length. They
    // are filled on the listing's thread as the lines come.
    plan_tables(~uint64_t{0}, listing_->most_lines());
    listing_->watch([this](size_t from, size_t to) { add_to_tables(from, to); });
  }
}

bool DictionaryRunMatcher::leaves_a_byte_out(const DictionaryList& list, const DictionaryListing* listing) {
  const ByteSet set = bytes_held(list, listing);
  return std::find(std::begin(set.holds), std::end(set.holds), false) != std::end(set.holds);
}

DictionaryRunMatcher::~DictionaryRunMatcher() {
  if (listing_ != nullptr) listing_->forget_watcher();
}

void DictionaryRunMatcher::get_ready() {
  if (listing_ != nullptr) {
    // The counts' room is cleared while the listing ends, by this thread
    // that would wait for it.
    const size_t most = listing_->most_lines();
    size_t cleared = 0;
    listing_->wait([&] {
      constexpr size_t kPiece = size_t{1} << 16;
      if (cleared == 0) list_.make_counts(most);
      list_.clear_counts(cleared, cleared + kPiece);
      cleared += kPiece;
      return cleared < most;
    });
  }
  lengths_ = lengths_within(list_.short_lengths(), short_run_);
  ready_ = true;
}

// Most substrings of a run are short, and so are many lines: their entries
// are read straight from a table, with no lookup in the index. Longer
// substrings are looked up only when some line begins as they do. The
// tables are planned for lines of `lengths` (bit n - 1 for n bytes), about
// `lines` of them.
void DictionaryRunMatcher::plan_tables(uint64_t lengths, uint64_t lines) {
  lengths = lengths_within(lengths, short_run_);
  for (int b = 0; b < 256; ++b) {
    if (line_bytes_.holds[b]) code_[b] = static_cast<uint8_t>(alphabet_++);
  }
  size_t cells = 0;
  for (uint64_t n = 1, power = alphabet_; n <= short_run_ && cells + power <= direct_cells_; ++n, power *= alphabet_) {
    direct_longest_ = n;
    direct_base_[n] = cells;
    if (lengths >> (n - 1) & 1) cells += power;
  }
  // The shortest first bytes that, with so many lines, still tell most
  // substrings apart from every line's.
  for (size_t n = direct_longest_ + 1; n <= 8 && (lengths >> n) != 0; ++n) {
    uint64_t power = 1;
    for (size_t i = 0; i < n && power < kMarksPerLine * lines; ++i) power *= alphabet_;
    if (power >= kMarksPerLine * lines) {
      prefix_ = n;
      break;
    }
  }
  unsigned bits = kLeastMarkBits;
  while (bits < kMostMarkBits && (uint64_t{1} << bits) < 2 * kMarksPerLine * lines) ++bits;
  prefix_shift_ = 64 - bits;
  // Cleared by the system where first touched: on the thread that fills
  // them, not on the one that counts.
  direct_ = ZeroedArray<uint32_t>(cells);
  if (prefix_ != 0) prefix_marks_ = ZeroedArray<uint64_t>(size_t{1} << (bits - 6));
}

// The cells and marks of a few entries are fetched together, then set:
// the tables are larger than the nearest caches.
void DictionaryRunMatcher::add_to_tables(size_t from, size_t to) {
  if (from >= to) return;
  // Lines past `to` may still be moving into place on the listing's
  // thread: a load never passes the last line handed over.
  const std::string_view last = list_.line(to - 1);
  const auto* const readable_end = reinterpret_cast<const uint8_t*>(last.data() + last.size());
  constexpr size_t kAhead = 32;
  uint32_t* cells[kAhead];
  uint32_t values[kAhead];
  uint64_t* words[kAhead];
  uint64_t bits[kAhead];
  for (size_t at = from; at < to; at += kAhead) {
    const size_t n = std::min(kAhead, to - at);
    size_t direct = 0, marked = 0;
    for (size_t k = 0; k < n; ++k) {
      const std::string_view line = list_.line(at + k);
      const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
      if (line.size() <= direct_longest_) {
        uint64_t code = 0;
        for (const uint8_t b : line) code = code * alphabet_ + code_[b];
        cells[direct] = direct_.data() + direct_base_[line.size()] + code;
        __builtin_prefetch(cells[direct], 1);
        values[direct++] = static_cast<uint32_t>(at + k + 1);
      } else if (prefix_ != 0 && line.size() > prefix_ && line.size() <= short_run_) {
        const uint64_t bit = mark_of(bytes, readable_end);
        words[marked] = prefix_marks_.data() + (bit >> 6);
        __builtin_prefetch(words[marked], 1);
        bits[marked++] = uint64_t{1} << (bit & 63);
      }
    }
    for (size_t k = 0; k < direct; ++k) *cells[k] = values[k];
    for (size_t k = 0; k < marked; ++k) *words[k] |= bits[k];
  }
}

uint64_t DictionaryRunMatcher::mark_of(const uint8_t* p, const uint8_t* readable_end) const {
  uint64_t key = 0;
  if (readable_end != nullptr && readable_end - p >= 8) {
    // The same key from one load: its first prefix_ bytes, first one highest.
    std::memcpy(&key, p, 8);
    if constexpr (std::endian::native == std::endian::little) key = __builtin_bswap64(key);
    key >>= 64 - 8 * prefix_;
  } else {
    for (size_t k = 0; k < prefix_; ++k) key = key << 8 | p[k];
  }
  return (key * kGoldenRatio64) >> prefix_shift_;
}

void DictionaryRunMatcher::feed(const uint8_t* data, size_t size) {
  if (walk_all_) return walk_long(data, size);
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  RunCursor cursor(LineByte{&line_bytes_, mask64_}, data, size);
  if (long_ || !open_.empty()) {
    const uint8_t* q = cursor.next(p, false);
    continue_open_run(p, static_cast<size_t>(q - p));
    if (q == end) return;
    end_open_run();
    p = q;
  }
  while (p < end) {
    if (walk_all_) return walk_long(p, static_cast<size_t>(end - p));
    take_runs(cursor, end, p);
  }
}

// Cuts a batch of the runs from `p` on, and tallies the short ones. The
// last run, which `end` may cut short, stays open.
void DictionaryRunMatcher::take_runs(RunCursor& cursor, const uint8_t* end, const uint8_t*& p) {
  struct Cut {
    const uint8_t* bytes;
    size_t size;
    uint64_t head;
    uint32_t hash;
  };
  Cut cuts[kRunBatch];
  size_t count = 0;
  make_room(kRunBatch);
  if (walk_all_) return;
  const size_t mask = kept_runs_.size() - 1;
  while (count < kRunBatch) {
    p = cursor.next(p, true);
    if (p == end) break;
    const uint8_t* q = cursor.next(p + 1, false);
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
      const uint64_t head = head_of(p, size, p + 8 <= end);
      const uint32_t hash = run_hash(p, size, head);
      __builtin_prefetch(kept_runs_.data() + (hash & mask));
      cuts[count++] = Cut{p, size, head, hash};
    }
    p = q;
  }
  for (size_t k = 0; k < count; ++k) keep(cuts[k].bytes, cuts[k].size, cuts[k].head, cuts[k].hash);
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
    const uint64_t head = head_of(bytes, open_.size(), false);
    keep(bytes, open_.size(), head, run_hash(bytes, open_.size(), head));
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
  if (kept_count_ + runs > kMostKept || kept_.size() + runs * short_run_ > kept_bytes_ ||
      runs_seen_ + runs >= UINT32_MAX) {
    // Between runs: the automaton stands at the root.
    if (kept_count_ >= kTellingRuns && runs_seen_ < kLeastRepeats * kept_count_) walk_all_ = true;
    look_up_kept(1);
  }
  while ((kept_count_ + runs) * 2 > kept_runs_.size()) grow_index();
}

// A run of up to 8 bytes is all in its head: one multiplication mixes it.
uint32_t DictionaryRunMatcher::run_hash(const uint8_t* data, size_t size, uint64_t head) {
  if (size > 8) return DictionaryList::hash_of({reinterpret_cast<const char*>(data), size});
  using namespace dictionary_hash;
  const uint64_t h = multiply_fold(head ^ kMix0, kMix1 + size);
  return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
}

void DictionaryRunMatcher::keep(const uint8_t* data, size_t size, uint64_t head, uint32_t hash) {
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
    // A longer run is compared in a few loads, not by a call to memcmp.
    if (kept.head == head && kept.size == size &&
        (size <= 8 || dictionary_hash::same_line({kept_.data() + kept.offset, size},
                                                 {reinterpret_cast<const char*>(data), size}))) {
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
    size_t s = run_hash(bytes_of(kept), kept.size, kept.head) & mask;
    while (grown[s].times != 0) s = (s + 1) & mask;
    grown[s] = kept;
  }
  kept_runs_.swap(grown);
}

void DictionaryRunMatcher::look_up_kept(unsigned lanes) {
  if (kept_count_ == 0) return;
  make_ready();
  const size_t slots = kept_runs_.size();
  bool shared = false;
  if (lanes >= 2 && kept_count_ >= kSharedRuns) {
    list_.make_counts();
    // The other lanes, those that start, take pieces of the slots as this
    // one does: one that starts late or runs slower leaves the others more.
    std::atomic<size_t> next{0};
    const auto look_up_pieces = [&](Lookups& batch) {
      for (size_t from; (from = next.fetch_add(kSharedPiece, std::memory_order_relaxed)) < slots;) {
        look_up_slots(batch, from, std::min(slots, from + kSharedPiece));
      }
    };
    // No more lanes than pieces.
    const size_t wanted = std::min<size_t>(lanes, slots / kSharedPiece);
    std::vector<Lookups> others(wanted > 1 ? wanted - 1 : 0);
    batch_.shared = true;
    std::exception_ptr failed;
    std::mutex failure;
    {
      std::vector<std::thread> helpers;
      helpers.reserve(others.size());
      const JoinAll join(helpers);
      try {
        for (Lookups& batch : others) {
          batch.shared = true;
          helpers.push_back(start_thread([&] {
            try {
              look_up_pieces(batch);
            } catch (...) {
              std::lock_guard lock(failure);
              if (!failed) failed = std::current_exception();
              next.store(slots, std::memory_order_relaxed);
            }
          }));
        }
      } catch (const ThreadStartError&) {  // fewer lanes look the same slots up
      }
      shared = !helpers.empty();
      if (shared) {
        try {
          look_up_pieces(batch_);
        } catch (...) {
          next.store(slots, std::memory_order_relaxed);
          throw;
        }
      }
    }
    batch_.shared = false;
    if (failed) std::rethrow_exception(failed);
  }
  if (!shared) look_up_slots(batch_, 0, slots);
  std::fill(kept_runs_.begin(), kept_runs_.end(), Kept{});
  kept_count_ = 0;
  runs_seen_ = 0;
  kept_.clear();
}

void DictionaryRunMatcher::look_up_slots(Lookups& batch, size_t from, size_t to) {
  size_t first = 0;  // the first run whose candidates are still to add
  for (size_t s = from; s < to; ++s) {
    const Kept& kept = kept_runs_[s];
    if (kept.times == 0) continue;
    batch.runs.push_back(Run{bytes_of(kept), kept.size, kept.times});
    if (batch.runs.size() - first < kProbedRuns) continue;
    add_candidates(batch, first);
    first = batch.runs.size();
    if (batch.pending.size() >= kBatch || batch.candidates.size() >= 4 * kBatch) {
      look_up(batch, 0);
      first = 0;
    }
  }
  add_candidates(batch, first);
  look_up(batch, 0);
}

// Every substring of a run as long as some line is a candidate: the short
// ones are settled from the table, a longer one only when some line begins
// as it does. The tables are larger than the nearest caches: the cells and
// marks of a few runs are found and fetched first, then read, so that
// their fetches overlap.
void DictionaryRunMatcher::add_candidates(Lookups& batch, size_t first) {
  batch.probes.clear();
  batch.cells.clear();
  for (size_t r = first; r < batch.runs.size(); ++r) {
    const Run& run = batch.runs[r];
    for (size_t at = 0; at < run.size; ++at) {
      const uint8_t* const start = run.bytes + at;
      const uint64_t lengths = lengths_within(lengths_, run.size - at);
      Probe probe{static_cast<uint32_t>(r), static_cast<uint8_t>(at), 0, nullptr, 0, 0};
      uint64_t code = 0;
      const size_t direct = std::min(direct_longest_, run.size - at);
      for (size_t n = 1; n <= direct; ++n) {
        code = code * alphabet_ + code_[start[n - 1]];
        if ((lengths >> (n - 1) & 1) == 0) continue;
        const uint32_t* cell = direct_.data() + direct_base_[n] + code;
        __builtin_prefetch(cell);
        batch.cells.push_back(Cell{cell, static_cast<uint8_t>(n)});
        ++probe.cells;
      }
      probe.longer = direct_longest_ >= 64 ? 0 : lengths >> direct_longest_ << direct_longest_;
      if (prefix_ != 0 && (probe.longer >> prefix_) != 0) {
        const uint64_t bit = mark_of(start);
        probe.mark = prefix_marks_.data() + (bit >> 6);
        probe.bit = static_cast<uint8_t>(bit & 63);
        __builtin_prefetch(probe.mark);
      }
      batch.probes.push_back(probe);
    }
  }
  const Cell* cell = batch.cells.data();
  for (const Probe& probe : batch.probes) {
    for (const Cell* end = cell + probe.cells; cell < end; ++cell) {
      const uint32_t entry = *cell->at;
      if (entry != 0) batch.candidates.push_back(Candidate{probe.run, entry - 1, probe.at, cell->size});
    }
    uint64_t lengths = probe.longer;
    if (probe.mark != nullptr && (*probe.mark >> probe.bit & 1) == 0) lengths &= (uint64_t{1} << prefix_) - 1;
    const uint8_t* const start = batch.runs[probe.run].bytes + probe.at;
    for (; lengths != 0; lengths &= lengths - 1) {
      const size_t n = static_cast<size_t>(__builtin_ctzll(lengths)) + 1;
      const std::string_view line(reinterpret_cast<const char*>(start), n);
      batch.pending.push_back(static_cast<uint32_t>(batch.candidates.size()));
      batch.candidates.push_back(Candidate{probe.run, kUnknown, probe.at, static_cast<uint8_t>(n)});
      batch.lines.push_back(line);
      batch.hashes.push_back(DictionaryList::hash_of(line));
    }
  }
}

void DictionaryRunMatcher::look_up(Lookups& batch, size_t from) {
  batch.entries.resize(batch.pending.size());
  list_.find_all(batch.lines.data(), batch.hashes.data(), batch.pending.size(), batch.entries.data());
  for (size_t k = 0; k < batch.pending.size(); ++k) {
    const size_t entry = batch.entries[k];
    batch.candidates[batch.pending[k]].entry = entry == DictionaryList::npos ? kUnknown : static_cast<uint32_t>(entry);
  }
  // The counts of a large dictionary are far larger than the caches.
  for (const Candidate& candidate : batch.candidates) {
    if (candidate.entry != kUnknown) list_.prefetch_count(candidate.entry);
  }
  for (size_t i = 0; i < batch.candidates.size();) {
    const uint32_t run = batch.candidates[i].run;
    batch.finds.clear();
    for (; i < batch.candidates.size() && batch.candidates[i].run == run; ++i) {
      if (batch.candidates[i].entry != kUnknown) batch.finds.push_back(batch.candidates[i]);
    }
    if (!batch.finds.empty()) settle_run(batch, batch.runs[run].times, from);
  }
  batch.runs.clear();
  batch.candidates.clear();
  batch.pending.clear();
  batch.lines.clear();
  batch.hashes.clear();
}

// Each line on its own, from the left, without overlap: a find counts when
// it starts at or after the end of the line's last counted one. The finds
// come by where they start; a line's are all as long.
void DictionaryRunMatcher::settle_run(Lookups& batch, int64_t times, size_t from) {
  Candidate* const finds = batch.finds.data();
  const size_t n = batch.finds.size();
  // Most runs find each line once at most, which a mark per line shows.
  uint64_t marks = 0;
  bool repeats = false;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t mark = uint64_t{1} << (finds[i].entry & 63);
    repeats |= (marks & mark) != 0;
    marks |= mark;
  }
  if (!repeats) {
    for (size_t i = 0; i < n; ++i) {
      if (size_t{finds[i].at} + finds[i].size > from) add_finds(batch, finds[i].entry, times);
    }
    return;
  }
  if (n <= kFewFinds) {
    bool counted[kFewFinds];
    for (size_t i = 0; i < n; ++i) {
      counted[i] = true;
      for (size_t j = i; j-- > 0;) {
        if (finds[j].entry == finds[i].entry && counted[j]) {
          counted[i] = finds[i].at >= size_t{finds[j].at} + finds[j].size;
          break;
        }
      }
      if (counted[i] && size_t{finds[i].at} + finds[i].size > from) add_finds(batch, finds[i].entry, times);
    }
    return;
  }
  std::stable_sort(finds, finds + n, [](const Candidate& a, const Candidate& b) { return a.entry < b.entry; });
  for (const Candidate* f = finds; f < finds + n;) {
    const uint32_t entry = f->entry;
    size_t free_from = 0;
    int64_t found = 0;
    for (; f < finds + n && f->entry == entry; ++f) {
      if (f->at < free_from) continue;
      free_from = size_t{f->at} + f->size;
      if (free_from > from) ++found;
    }
    if (found != 0) add_finds(batch, entry, found * times);
  }
}

void DictionaryRunMatcher::add_finds(Lookups& batch, uint32_t entry, int64_t n) {
  batch.shared ? list_.add_count_shared(entry, n) : list_.add_count(entry, n);
}

void DictionaryRunMatcher::count_once(const uint8_t* bytes, size_t size, int64_t times, size_t from) {
  make_ready();
  batch_.runs.push_back(Run{bytes, static_cast<uint32_t>(size), times});
  add_candidates(batch_, batch_.runs.size() - 1);
  look_up(batch_, from);
}

void DictionaryRunMatcher::sync_entries() {
  look_up_kept(lanes_);
  if (long_ || open_.empty()) return;
  // The run may go on: its occurrences so far count now, and those that end
  // further on when it ends.
  count_once(reinterpret_cast<const uint8_t*>(open_.data()), open_.size(), 1, open_counted_);
  open_counted_ = open_.size();
}

}  // namespace kestrino
