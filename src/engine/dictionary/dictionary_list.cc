#include "engine/dictionary/dictionary_list.h"

#include <algorithm>
#include <bit>

#include "engine/base/short_move.h"
#include "platform/io_error.h"

namespace kestrino {

DictionaryList::DictionaryList() {
  starts_.push_back(0);
  grow_index(16);
}
DictionaryList::DictionaryList(DictionaryList&&) noexcept = default;
DictionaryList& DictionaryList::operator=(DictionaryList&&) noexcept = default;
DictionaryList::~DictionaryList() = default;

bool DictionaryList::add_line(std::string_view line) { return insert(line, hash_of(line)); }

size_t DictionaryList::slot_of(std::string_view line, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    const uint32_t slot = slots_[s];
    if (slot == 0) return s;
    if ((slot & ~entry_mask()) == tag_of(hash) && dictionary_hash::same_line(this->line((slot & entry_mask()) - 1), line)) {
      return s;
    }
  }
}

size_t DictionaryList::find(std::string_view line, uint32_t hash) const {
  const uint32_t slot = slots_[slot_of(line, hash)];
  return slot == 0 ? npos : (slot & entry_mask()) - 1;
}

bool DictionaryList::insert(std::string_view line, uint32_t hash) {
  make_index_room(1);
  return insert_new(line, hash);
}

bool DictionaryList::insert_new(std::string_view line, uint32_t hash, const char* readable_end) {
  const size_t s = slot_of(line, hash);
  if (slots_[s] != 0) return false;
  insert_at(s, line, hash, readable_end);
  return true;
}

void DictionaryList::make_index_room(size_t lines) {
  size_t slots = slots_.size();
  while ((size() + lines) * 2 > slots) slots *= 2;
  if (slots != slots_.size()) grow_index(slots);
}

void DictionaryList::insert_at(size_t s, std::string_view line, uint32_t hash, const char* readable_end) {
  if (size() >= UINT32_MAX - 1) throw IoError("Dictionary has too many lines");
  const size_t at = bytes_.size();
  if (bytes_.capacity() - at < line.size()) bytes_.reserve(std::max(2 * bytes_.capacity(), at + line.size()));
  bytes_.resize(at + line.size());
  // The line may lie further on in the room, where the file was read. A
  // short one moves whole where its room may be read that far and the
  // bytes stored past it land short of it.
  char* const to = bytes_.data() + at;
  const auto from = reinterpret_cast<uintptr_t>(line.data());
  const auto dest = reinterpret_cast<uintptr_t>(to);
  if (line.size() <= kWholeMove && whole_readable(line.data(), readable_end) &&
      bytes_.capacity() - at >= kWholeMove && (from >= dest + kWholeMove || from + kWholeMove <= dest)) {
    move_whole(to, line.data());
  } else {
    move_short(to, line.data(), line.size());
  }
  starts_.push_back(bytes_.size());
  longest_ = std::max(longest_, line.size());
  if (line.size() <= 64) short_lengths_ |= uint64_t{1} << (line.size() - 1);
  slots_[s] = tag_of(hash) | static_cast<uint32_t>(size());
}

size_t DictionaryList::first_of_hash(uint32_t hash, size_t& free_slot) const {
  const size_t mask = slots_.size() - 1;
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    const uint32_t slot = slots_[s];
    if (slot == 0) {
      free_slot = s;
      return npos;
    }
    if ((slot & ~entry_mask()) == tag_of(hash)) return (slot & entry_mask()) - 1;
  }
}

// In stages over the whole batch, each fetching what the next one reads:
// the slots, then where the entries found begin, then their bytes.
void DictionaryList::find_all(const std::string_view* lines, const uint32_t* hashes, size_t n, size_t* entries,
                              size_t* free_slots) const {
  for (size_t k = 0; k < n; ++k) prefetch(hashes[k]);
  for (size_t k = 0; k < n; ++k) {
    size_t free_slot = npos;
    entries[k] = first_of_hash(hashes[k], free_slot);
    if (free_slots != nullptr) free_slots[k] = free_slot;
    if (entries[k] != npos) __builtin_prefetch(starts_.data() + entries[k]);
  }
  for (size_t k = 0; k < n; ++k) {
    if (entries[k] != npos) __builtin_prefetch(bytes_.data() + starts_[entries[k]]);
  }
  for (size_t k = 0; k < n; ++k) {
    // Another line of the same hash comes first now and then.
    if (entries[k] != npos && !dictionary_hash::same_line(line(entries[k]), lines[k])) {
      entries[k] = find(lines[k], hashes[k]);
    }
  }
}

// A file of millions of lines makes an index far larger than the caches:
// nearly every lookup misses, so a batch's lookups overlap, and only the
// lines not listed yet are inserted.
void DictionaryList::add_lines(const std::string_view* lines, size_t n, const char* readable_end) {
  constexpr size_t kBatch = 64;
  // The slots of the next batch are fetched while this one is listed.
  uint32_t hashes[2][kBatch];
  size_t found[kBatch];
  size_t free_slots[kBatch];
  const auto hash_batch = [&](size_t from, uint32_t* into) {
    for (size_t k = 0; k < std::min(kBatch, n - from); ++k) {
      into[k] = hash_of(lines[from + k], readable_end);
      prefetch(into[k]);
    }
  };
  if (n != 0) hash_batch(0, hashes[0]);
  for (size_t from = 0, now = 0; from < n; from += kBatch, now ^= 1) {
    const size_t count = std::min(kBatch, n - from);
    if (from + kBatch < n) hash_batch(from + kBatch, hashes[now ^ 1]);
    // Room for the whole batch before it is looked up: the index is made
    // anew when it grows, and every free slot found before would be stale.
    make_index_room(count);
    const uint32_t* const batch_hashes = hashes[now];
    find_all(lines + from, batch_hashes, count, found, free_slots);
    for (size_t k = 0; k < count; ++k) {
      if (found[k] != npos) continue;
      // The free slot that ended the line's chain, unless a line of the
      // batch took it since: then the chain is walked again, which finds
      // a line that repeats one earlier in the batch.
      if (free_slots[k] != npos && slots_[free_slots[k]] == 0) {
        insert_at(free_slots[k], lines[from + k], batch_hashes[k], readable_end);
      } else {
        insert_new(lines[from + k], batch_hashes[k], readable_end);
      }
    }
  }
}

void DictionaryList::reserve(size_t lines, size_t bytes) {
  // Only guesses: the rest of a file may repeat its first lines. Room
  // never used is never touched, bar the index, which is filled at once
  // and so kept to a few megabytes; past that it grows as lines come.
  constexpr size_t kMostLines = size_t{1} << 24;
  constexpr size_t kMostBytes = size_t{1} << 30;
  constexpr size_t kMostSlots = size_t{1} << 21;
  lines = std::min(lines, kMostLines);
  bytes_.reserve(bytes_.size() + std::min(bytes, kMostBytes));
  // Room made by reserve_entries() is enough, and must not move.
  if (!entries_reserved_) starts_.reserve(starts_.size() + lines);
  size_t slots = slots_.size();
  while ((size() + lines) * 2 > slots && slots < kMostSlots) slots *= 2;
  if (slots != slots_.size()) grow_index(slots);
}

void DictionaryList::make_counts(size_t entries) {
  if (counts_.size() >= entries) return;
  ZeroedArray<int64_t> counts(entries);
  for (size_t i = 0; i < counts_.size(); ++i) counts[i] = counts_[i];
  counts_ = std::move(counts);
}

const char* DictionaryList::take_room(ByteBuffer&& bytes) {
  bytes_ = std::move(bytes);
  bytes_.clear();
  return bytes_.data();
}

// The index holds too little of each hash to move its slots: it is made
// anew from the lines, in order, each slot fetched some lines ahead.
void DictionaryList::grow_index(size_t slots) {
  ZeroedArray<uint32_t> grown(slots);
  slots_ = std::move(grown);
  // An entry + 1 is at most about half the slots.
  entry_bits_ = std::min(32u, static_cast<unsigned>(std::bit_width(slots)));
  const size_t mask = slots - 1;
  constexpr size_t kAhead = 16;
  uint32_t hashes[kAhead];
  const size_t n = size();
  for (size_t i = 0; i < std::min(kAhead, n); ++i) hashes[i] = hash_of(line(i), readable_end());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t hash = hashes[i % kAhead];
    if (i + kAhead < n) {
      const uint32_t ahead = hash_of(line(i + kAhead), readable_end());
      hashes[i % kAhead] = ahead;
      __builtin_prefetch(&slots_[ahead & mask], 1);
    }
    size_t s = hash & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = tag_of(hash) | static_cast<uint32_t>(i + 1);
  }
}

}  // namespace kestrino
