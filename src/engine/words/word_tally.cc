#include "engine/words/word_tally.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/huge_pages.h"
#include "engine/words/folded_key.h"
#include "platform/ascii_case.h"

namespace kestrino {
namespace {

constexpr unsigned kInitialSlotBits = 10;
// The index grows once it is three quarters full. Each part of a large
// entry holds a tally of its own, some 68,000 words each for "--words,
// 256 MB" at 15 jobs (bench/engine.sh), which half full took an index of
// 2 MiB rather than 1: that run's peak went from 79 to 62 MiB, within its
// 64. Lookups stay short: a slot is 8 bytes, so a run of them shares one
// or two cache lines.
constexpr size_t kFullQuarters = 3;
// Blocks of long words' bytes start small, so that a dictionary or a short
// run costs little, and double up to a size where their number stays small.
constexpr size_t kFirstBlock = 4 * 1024;
constexpr size_t kLargestBlock = 4 * 1024 * 1024;

const uint8_t* bytes_of(std::string_view w) { return reinterpret_cast<const uint8_t*>(w.data()); }

std::atomic<size_t> word_limit{kMaxDistinctWords};

}  // namespace

size_t distinct_word_limit() { return word_limit.load(std::memory_order_relaxed); }

void set_distinct_word_limit(size_t limit) {
  word_limit.store(std::min(limit, kMaxDistinctWords), std::memory_order_relaxed);
}

void Tlist_Mot::FreeTable::operator()(void* p) const {
  if (mapped_bytes != 0) {
    ::munmap(p, mapped_bytes);
  } else {
    std::free(p);
  }
}

namespace {

// Tables from this size on are mapped from the system and given back to it
// whole. Through the C library, the free of a table outgrown by its
// successor raised the size from which the library maps memory itself, so
// that the next tables came from each thread's heap, where freed ones
// stayed: "--words, 256 MB" at 15 jobs (bench/engine.sh) peaked at 62 to
// 66 MiB, against 55 when mapped.
constexpr size_t kMapFromBytes = 128 * 1024;

// `bytes` (a multiple of the page size) of fresh zeroed memory, aligned to
// `align` (a power of two, a multiple of the page size).
void* map_aligned(size_t bytes, size_t align) {
  void* p = ::mmap(nullptr, bytes + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + align - 1) / align * align;
  if (aligned != start) ::munmap(p, aligned - start);
  ::munmap(reinterpret_cast<void*>(aligned + bytes), start + align - aligned);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

// Both kinds of element are plain aggregates: zeroed memory holds empty
// slots as they are, and an entry is written whole before it is read. With
// millions of words the index and the entries span tens of megabytes that
// lookups visit at random, hence huge pages (see huge_pages.h), but only
// from a whole huge page on: every part of a large entry has a tally of its
// own, and a table of 1 to 2 MiB rounded up to a huge page raised the peak
// of "utf-8 words, multilingual" (bench/engine.sh) from 70 to 78 MiB.
template <typename T>
Tlist_Mot::Table<T> Tlist_Mot::make_table(size_t n, bool zeroed, bool huge_pages) {
  const size_t bytes = n * sizeof(T);
  if (bytes < kMapFromBytes) {
    void* p = allocate_aligned(bytes, alignof(T));
    if (zeroed) std::memset(p, 0, bytes);
    return Table<T>(static_cast<T*>(p));
  }
  constexpr size_t kPage = 4096;
  const bool huge = huge_pages && bytes >= kHugePageBytes;
  const size_t unit = huge ? kHugePageBytes : kPage;
  const size_t mapped = (bytes + unit - 1) / unit * unit;
  void* p = map_aligned(mapped, unit);
  if (huge) ::madvise(p, mapped, MADV_HUGEPAGE);  // a hint: failure changes nothing
  return Table<T>(static_cast<T*>(p), FreeTable{mapped});
}

Tlist_Mot::Tlist_Mot()
    : next_block_size_(kFirstBlock),
      slots_(make_table<Slot>(size_t{1} << kInitialSlotBits, true, true)),
      slot_count_(size_t{1} << kInitialSlotBits),
      slot_mask_(slot_count_ - 1),
      home_shift_(32 - kInitialSlotBits),
      limit_(distinct_word_limit()) {}

Tlist_Mot::Tlist_Mot(Tlist_Mot&&) noexcept = default;
Tlist_Mot& Tlist_Mot::operator=(Tlist_Mot&&) noexcept = default;
Tlist_Mot::~Tlist_Mot() = default;

// The first 16 bytes are folded in one load and compared with the key's
// head; longer words compare the rest.
bool Tlist_Mot::holds(const T_Un_Mot& e, std::string_view w, const FoldedKey& key) const {
  if (static_cast<size_t>(e.Len) != key.len) return false;
  const bool is_short = e.Len <= T_Un_Mot::kShort;
  const char* bytes = is_short ? e.Short_mot : e.Long_mot;
  uint64_t lo, hi;
  folded_head_unchecked(reinterpret_cast<const uint8_t*>(bytes), key.len, lo, hi);
  if (lo != key.lo || hi != key.hi) return false;
  return is_short || ascii_iequal(std::string_view(bytes + 16, key.len - 16), w.substr(16));
}

void Tlist_Mot::Add_mot(std::string_view w) { Add_mot_times(w, 1); }

void Tlist_Mot::Add_mot_times(std::string_view w, int64_t times) {
  add(w, folded_key(bytes_of(w), w.size()), times);
}

size_t Tlist_Mot::add(std::string_view w, const FoldedKey& key, int64_t times) {
  const uint32_t tag = tag_of(key.hash);
  for (size_t s = home_of(tag);; s = (s + 1) & slot_mask_) {
    Slot& slot = slots_[s];
    if (slot.entry == 0) {
      if (size_ >= limit_) throw TooManyWords();
      append_entry(w, times);
      slot = Slot{tag, static_cast<uint32_t>(size_)};
      if (size_ * 4 > slot_count_ * kFullQuarters) grow_index();
      return size_ - 1;
    }
    if (slot.tag == tag) {
      T_Un_Mot& e = record(slot.entry - 1);
      if (holds(e, w, key)) {
        e.Count += times;
        return slot.entry - 1;
      }
    }
  }
}

int64_t Tlist_Mot::find(std::string_view w, const FoldedKey& key) const {
  const uint32_t tag = tag_of(key.hash);
  for (size_t s = home_of(tag);; s = (s + 1) & slot_mask_) {
    const Slot& slot = slots_[s];
    if (slot.entry == 0) return -1;
    if (slot.tag == tag && holds((*this)[slot.entry - 1], w, key)) return slot.entry - 1;
  }
}

size_t Tlist_Mot::Add_keyed(std::string_view key, std::string_view spelling, int64_t times) {
  return Add_keyed(key, folded_key(bytes_of(key), key.size()), spelling, times);
}

size_t Tlist_Mot::Add_keyed(std::string_view key, const FoldedKey& folded, std::string_view spelling,
                            int64_t times) {
  const size_t before = size_;
  const size_t i = add(key, folded, times);
  if (size_ != before && spelling != key) {
    set_spelling(i, spelling);
  }
  return i;
}

void Tlist_Mot::set_spelling(size_t i, std::string_view spelling) {
  const size_t c = i >> kChunkBits;
  if (spelling_chunks_.size() <= c) spelling_chunks_.resize(c + 1);
  if (!spelling_chunks_[c]) {
    // For a block this large calloc mostly maps fresh pages, which the
    // system zeroes as they are first touched, rather than clearing them
    // all here.
    void* p = std::calloc(kChunkMask + 1, sizeof(Spelling));
    if (p == nullptr) throw std::bad_alloc();
    spelling_chunks_[c] = Table<Spelling>(static_cast<Spelling*>(p));
  }
  spelling_chunks_[c][i & kChunkMask] = Spelling{store_long(spelling), spelling.size()};
}

bool Tlist_Mot::rest_equal(const char* spelling, std::string_view w) {
  return ascii_iequal(std::string_view(spelling + 16, w.size() - 16), w.substr(16));
}

void Tlist_Mot::remember_spelling(std::string_view w, const FoldedKey& key, size_t i) {
  if ((spelling_count_ + 1) * 2 > spelling_slots_.size()) {
    std::vector<SpellingSlot> old = std::move(spelling_slots_);
    spelling_slots_.assign(std::max<size_t>(old.size() * 2, 1024), SpellingSlot{});
    for (const SpellingSlot& slot : old) {
      if (slot.len != 0) put_spelling(slot, folded_key(bytes_of({slot.bytes, slot.len}), slot.len).hash);
    }
  }
  // The entry's own spelling lives as long as the list; any other is kept.
  const std::string_view own = word(i);
  const std::string_view kept = own == w ? own : std::string_view(store_long(w), w.size());
  put_spelling(SpellingSlot{key.lo, key.hi, kept.data(), static_cast<uint32_t>(w.size()), static_cast<uint32_t>(i)},
               key.hash);
  ++spelling_count_;
}

void Tlist_Mot::put_spelling(const SpellingSlot& slot, uint64_t hash) {
  const size_t mask = spelling_slots_.size() - 1;
  size_t s = hash & mask;
  while (spelling_slots_[s].len != 0) s = (s + 1) & mask;
  spelling_slots_[s] = slot;
}

void Tlist_Mot::Take_all_of(Tlist_Mot& other) { take_entries_of(other, nullptr); }

void Tlist_Mot::Take_marked_of(Tlist_Mot& other, const uint8_t* marked) { take_entries_of(other, marked); }

void Tlist_Mot::take_entries_of(Tlist_Mot& other, const uint8_t* marked) {
  // Nothing is looked up in `other` any more: its indexes go first.
  other.slots_.reset();
  other.spelling_slots_ = {};
  // The keys of the next few entries to add are made ahead and their slots
  // here prefetched, so that the adds overlap their cache misses (for the
  // figures, see count_share() in tally_join.cc).
  constexpr size_t kAhead = 16;
  struct Ahead {
    size_t i;
    FoldedKey key;
  } ahead[kAhead];
  size_t looked_at = 0, first = 0, end = 0;  // ahead[first, end) in turn
  const auto look_ahead = [&] {
    for (; end - first < kAhead && looked_at < other.size_; ++looked_at) {
      if (marked && !marked[looked_at]) continue;
      const std::string_view key = other.key(looked_at);
      Ahead& a = ahead[end++ % kAhead];
      a = Ahead{looked_at, folded_key(bytes_of(key), key.size())};
      prefetch(a.key);
    }
  };
  size_t chunks_passed = 0;
  for (look_ahead(); first != end; look_ahead()) {
    const Ahead& a = ahead[first++ % kAhead];
    // A chunk whose entries have all been passed on is given back. Spellings
    // and long words live in `other`'s blocks, kept to the end.
    for (; chunks_passed < (a.i >> kChunkBits); ++chunks_passed) {
      other.chunks_[chunks_passed].reset();
      if (chunks_passed < other.spelling_chunks_.size()) other.spelling_chunks_[chunks_passed].reset();
    }
    Add_keyed(other.key(a.i), a.key, other.word(a.i), other.count(a.i));
  }
  other = Tlist_Mot();
}

void Tlist_Mot::append_entry(std::string_view w, int64_t times) {
  // Pages of a chunk are only taken as entries reach them, but a huge page
  // is taken whole: the first two chunks stay on small pages. Most lists
  // need only the first; a part's tally of "--words, 256 MB" at 15 jobs
  // (bench/engine.sh) holds 68,000 words, a few thousand into the second,
  // and a huge page there took that run's peak from 85 to 115 MiB.
  if ((size_ & kChunkMask) == 0) {
    chunks_.push_back(make_table<T_Un_Mot>(kChunkMask + 1, false, chunks_.size() >= 2));
  }
  T_Un_Mot& e = record(size_);
  if (w.size() <= T_Un_Mot::kShort) {
    std::memset(e.Short_mot, 0, sizeof e.Short_mot);
    std::memcpy(e.Short_mot, w.data(), w.size());
  } else {
    e.Long_mot = store_long(w);
  }
  e.Len = static_cast<int64_t>(w.size());
  e.Count = times;
  ++size_;
}

const char* Tlist_Mot::store_long(std::string_view w) {
  if (w.size() > block_left_) {
    const size_t size = std::max(next_block_size_, w.size());
    next_block_size_ = std::min(next_block_size_ * 2, kLargestBlock);
    blocks_.emplace_back(new char[size]);
    block_free_ = blocks_.back().get();
    block_left_ = size;
  }
  char* at = block_free_;
  std::memcpy(at, w.data(), w.size());
  block_free_ += w.size();
  block_left_ -= w.size();
  return at;
}

// Twice the slots. A slot's place comes from the high bits of its tag, so
// walking the old index in order fills the new one nearly in order too; the
// old index is released as soon as the walk ends.
void Tlist_Mot::grow_index() {
  const size_t new_count = slot_count_ * 2;
  Table<Slot> fresh = make_table<Slot>(new_count, true, true);
  const size_t new_mask = new_count - 1;
  const unsigned new_shift = home_shift_ - 1;
  for (size_t s = 0; s < slot_count_; ++s) {
    const Slot slot = slots_[s];
    if (slot.entry == 0) continue;
    size_t to = slot.tag >> new_shift;
    while (fresh[to].entry != 0) to = (to + 1) & new_mask;
    fresh[to] = slot;
  }
  slots_ = std::move(fresh);
  slot_count_ = new_count;
  slot_mask_ = new_mask;
  home_shift_ = new_shift;
}

}  // namespace kestrino
