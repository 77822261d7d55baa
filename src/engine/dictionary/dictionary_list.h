#pragma once
// The lines of a dictionary: each distinct line once, in the order of its
// first line in the file, with its count and an index to find it by.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/huge_pages.h"
#include "engine/base/short_move.h"
#include "engine/dictionary/line_starts.h"

namespace kestrino {

/// The distinct lines of a dictionary file in the order of their first
/// line, each with its count. Lines are told apart byte for byte: the
/// matcher distinguishes case, so `Le` and `le` are two entries.
class DictionaryList {
 public:
  DictionaryList();
  DictionaryList(const DictionaryList&) = delete;
  DictionaryList& operator=(const DictionaryList&) = delete;
  DictionaryList(DictionaryList&&) noexcept;
  DictionaryList& operator=(DictionaryList&&) noexcept;
  ~DictionaryList();

  /// Adds `line` (non-empty) with the count 0, unless the very same bytes
  /// are listed already. Returns whether it was added.
  bool add_line(std::string_view line);
  /// Adds each of `lines` as add_line() would, in order; the lookups of a
  /// batch overlap, which pays with many lines.
  /// `readable_end`, when not null, is how far the room that holds them
  /// may be read: short lines are then read and moved with whole loads.
  void add_lines(const std::string_view* lines, size_t n, const char* readable_end = nullptr);
  /// Makes room for about this many more lines holding this many bytes.
  void reserve(size_t lines, size_t bytes);
  /// Room for `lines` entries in all, at once: the entries listed until
  /// then stay where they are, so that another thread may read those it
  /// was told of while more are listed.
  void reserve_entries(size_t lines) {
    starts_.reserve(lines + 1);
    entries_reserved_ = true;
  }
  /// Takes `bytes` as the room its lines' bytes go to, for an empty list
  /// about to list the lines that lie in them: each line added is then
  /// moved down into place, which leaves what lies further on as it is.
  /// Returns where they lie now.
  const char* take_room(ByteBuffer&& bytes);

  size_t size() const { return starts_.size() - 1; }
  bool empty() const { return size() == 0; }
  /// The line of entry `i` (< size()).
  std::string_view line(size_t i) const {
    return {bytes_.data() + starts_[i], static_cast<size_t>(starts_[i + 1] - starts_[i])};
  }
  /// How far past the start of a line its bytes' room may be read: the
  /// end of the room that holds every line, which a few loads too many
  /// never pass.
  const char* readable_end() const { return bytes_.data() + bytes_.capacity(); }
  /// The length of the longest line.
  size_t longest() const { return longest_; }
  /// Bit `n - 1` set when some line is `n` bytes long, for n <= 64.
  uint64_t short_lengths() const { return short_lengths_; }

  /// The hash the index files `line` under, for find() and prefetch().
  static uint32_t hash_of(std::string_view line);
  /// The same, where the room that holds the line may be read up to
  /// `readable_end`: a short line then costs two loads and no branch on
  /// its length.
  static uint32_t hash_of(std::string_view line, const char* readable_end);
  /// The entry whose line is `line`, of hash `hash`, or npos.
  size_t find(std::string_view line, uint32_t hash) const;
  /// find() for each of `n` lines of hashes `hashes`, into `entries`. The
  /// lookups overlap, the bytes that confirm a match too: worth it when
  /// the index is far larger than the caches. `free_slots`, when not null,
  /// gets for each line not found the free slot where its chain ended, or
  /// npos when the chain held a line of the same hash.
  void find_all(const std::string_view* lines, const uint32_t* hashes, size_t n, size_t* entries,
                size_t* free_slots = nullptr) const;
  /// Starts fetching where find() will look for a line of hash `hash`.
  void prefetch(uint32_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }
  static constexpr size_t npos = SIZE_MAX;
  /// Every line's bytes, end to end, in entry order.
  std::string_view all_bytes() const { return {bytes_.data(), bytes_.size()}; }
  int64_t count(size_t i) const { return i < counts_.size() ? counts_[i] : 0; }
  void add_count(size_t i, int64_t n) {
    if (i >= counts_.size()) make_counts();
    counts_[i] += n;
  }
  /// Starts fetching the count of entry `i`, when there is room for it.
  void prefetch_count(size_t i) const {
    if (i < counts_.size()) __builtin_prefetch(&counts_[i], 1);
  }
  /// Makes room for every entry's count: before threads share them.
  void make_counts() { make_counts(size()); }
  /// Makes room for the counts of the first `entries` entries, of entries
  /// listed or still to come; it may run while the list is being listed on
  /// another thread.
  void make_counts(size_t entries);
  /// Has the room for the counts of entries [from, to) cleared now. It may
  /// run while the list is being listed on another thread, and after a
  /// make_counts() for that many entries.
  void clear_counts(size_t from, size_t to) { counts_.touch(from, to); }
  /// add_count() for threads that add to the same entries at once, once
  /// make_counts() has made room.
  void add_count_shared(size_t i, int64_t n) {
    std::atomic_ref<int64_t>(counts_[i]).fetch_add(n, std::memory_order_relaxed);
  }

 private:
  void grow_index(size_t slots);
  // Grows the index, when it must, so that `lines` more keep it at most
  // half full: before a batch is looked up, never while it is inserted.
  void make_index_room(size_t lines);
  bool insert(std::string_view line, uint32_t hash);
  // insert() where the index has room already.
  bool insert_new(std::string_view line, uint32_t hash, const char* readable_end = nullptr);
  // The slot that holds `line`, of hash `hash`, or the free slot where it
  // would go.
  size_t slot_of(std::string_view line, uint32_t hash) const;
  // The entry of the first slot along the line's chain whose hash is
  // `hash`, or npos: most often the line's own entry. When npos, the free
  // slot that ends the chain goes to `free_slot`.
  size_t first_of_hash(uint32_t hash, size_t& free_slot) const;
  // Lists `line` in free slot `s`, where its chain ends; its room may be
  // read up to `readable_end` when not null. Never grows the index.
  void insert_at(size_t s, std::string_view line, uint32_t hash, const char* readable_end = nullptr);

  // A dictionary may hold millions of lines: large arrays lie on huge pages.
  ByteBuffer bytes_;  // every line, end to end
  LineStarts<> starts_;  // where each line begins in bytes_, and one past the last
  bool entries_reserved_ = false;  // by reserve_entries(): starts_ never moves
  // Made when the first count is added: most entries of a large
  // dictionary are never found, and listing them need not touch it.
  ZeroedArray<int64_t> counts_;
  // Open addressing, at most half full: entry + 1 in the low entry_bits_
  // bits, 0 for an empty slot; above it, the top bits of the line's hash,
  // so that most lookups end without reading a line. Slots of 32 bits keep
  // the index of millions of lines small: it is cleared by the system
  // where first touched, and visited at random.
  ZeroedArray<uint32_t> slots_;
  unsigned entry_bits_ = 0;
  uint32_t tag_of(uint32_t hash) const {
    return entry_bits_ >= 32 ? 0 : static_cast<uint32_t>(uint64_t{hash} >> entry_bits_ << entry_bits_);
  }
  uint32_t entry_mask() const { return entry_bits_ >= 32 ? UINT32_MAX : (uint32_t{1} << entry_bits_) - 1; }
  size_t longest_ = 0;
  uint64_t short_lengths_ = 0;
};

namespace dictionary_hash {

inline uint64_t load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline uint64_t load4(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The constants the hashes of lines and of runs mix their bytes with: odd,
// their bits spread evenly, as wyhash chose them.
inline constexpr uint64_t kMix0 = 0xA0761D6478BD642Full, kMix1 = 0xE7037ED1A0B428DBull,
                          kMix2 = 0x8EBC6AF09C88C6E3ull;

/// The low and the high half of the 128-bit product `a` * `b`, folded
/// together, from four 32-bit products: for builds without a 128-bit
/// integer (32-bit processors), and to test against the one with it.
inline uint64_t multiply_fold_in_halves(uint64_t a, uint64_t b) {
  const uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32, b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
  const uint64_t lo_lo = a_lo * b_lo, hi_lo = a_hi * b_lo, lo_hi = a_lo * b_hi, hi_hi = a_hi * b_hi;
  // At most 2^64 - 1: no carry is lost.
  const uint64_t middle = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFFu) + lo_hi;
  const uint64_t low = (middle << 32) | (lo_lo & 0xFFFFFFFFu);
  const uint64_t high = hi_hi + (hi_lo >> 32) + (middle >> 32);
  return low ^ high;
}

/// The same, in one 128-bit product where the compiler has one.
inline uint64_t multiply_fold(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
#else
  return multiply_fold_in_halves(a, b);
#endif
}

/// Whether `a` and `b` hold the same bytes; short lines, the most common,
/// in a few loads.
inline bool same_line(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n >= 8) {
    if (n > 16) return std::memcmp(p, q, n) == 0;
    return ((load8(p) ^ load8(q)) | (load8(p + n - 8) ^ load8(q + n - 8))) == 0;
  }
  if (n >= 4) return ((load4(p) ^ load4(q)) | (load4(p + n - 4) ^ load4(q + n - 4))) == 0;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

// A line of up to 16 bytes is hashed from its first 8 bytes and the rest,
// each zero-filled, and its length.
inline uint32_t short_line_hash(uint64_t low, uint64_t high, size_t n) {
  const uint64_t h = multiply_fold(low ^ kMix1, high ^ kMix0 ^ n) * kMix2;
  return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
}

}  // namespace dictionary_hash

// Lines are short as a rule: up to 16 bytes take a few loads that between
// them cover every byte, and one multiplication.
inline uint32_t DictionaryList::hash_of(std::string_view line) {
  using namespace dictionary_hash;
  const char* p = line.data();
  const size_t n = line.size();
  if (n > 16) {
    uint64_t seed = kMix0 ^ n;
    size_t i = 0;
    for (; i + 16 < n; i += 16) seed = multiply_fold(load8(p + i) ^ kMix1, load8(p + i + 8) ^ seed);
    const uint64_t h = multiply_fold(load8(p + n - 16) ^ kMix1, load8(p + n - 8) ^ seed) * kMix2;
    return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
  }
  // Bytes [8, n) are the last n - 8 of the 8 that end the line.
  if (n > 8) return short_line_hash(load8(p), load8(p + n - 8) >> (8 * (16 - n)), n);
  if (n == 8) return short_line_hash(load8(p), 0, n);
  uint64_t low = 0;
  if (n >= 4) {
    low = load4(p) | (load4(p + n - 4) >> (8 * (8 - n))) << 32;
  } else {
    for (size_t i = 0; i < n; ++i) low |= uint64_t{static_cast<uint8_t>(p[i])} << (8 * i);
  }
  return short_line_hash(low, 0, n);
}

inline uint32_t DictionaryList::hash_of(std::string_view line, const char* readable_end) {
  using namespace dictionary_hash;
  const size_t n = line.size();
  static_assert(kWholeMove == 16);
  if (n == 0 || n > kWholeMove || !whole_readable(line.data(), readable_end)) return hash_of(line);
  // Masks that keep the line's bytes of the 16 loaded; bytes past n are 0.
  const size_t in_low = n < 8 ? n : 8;
  const size_t in_high = n - in_low;
  const uint64_t low_mask = ~uint64_t{0} >> (64 - 8 * in_low);
  const uint64_t high_mask = in_high == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * in_high);
  return short_line_hash(load8(line.data()) & low_mask, load8(line.data() + 8) & high_mask, n);
}

}  // namespace kestrino
