#pragma once
// Distinct words in the order they first turn up, so the list reads like
// the text it came from; an entry keeps the spelling it was first seen
// with. Only a-z fold to A-Z: above ASCII a byte is a different letter in
// each code page, so folding more could merge words that differ.
//
// Built for millions of distinct words: an entry is a small fixed record
// that holds a word of up to 16 bytes itself (most words are that short) and
// points to a longer one's bytes, kept once in large blocks that never move;
// the index beside the entries holds 8-byte slots. Nothing is ever copied
// whole to grow, except the index, whose old copy is dropped as soon as the
// new one is filled.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/base/simd.h"
#include "engine/words/folded_key.h"

namespace kestrino {

/// One entry of a list: its word as first met, never changed, and its
/// count. Only the list makes them. Two fit in a cache line, so a lookup that
/// finds a short word touches its slot and one line of entries.
struct alignas(32) T_Un_Mot {
  static constexpr int64_t kShort = 16;
  union {
    char Short_mot[kShort];  ///< the word itself when Len <= kShort
    const char* Long_mot;    ///< else its bytes, in the list's storage
  };
  int64_t Len;    ///< byte length of the word, at least 1
  int64_t Count;  ///< additions, plus dictionary matches

  std::string_view Mot() const { return {Len <= kShort ? Short_mot : Long_mot, static_cast<size_t>(Len)}; }
};

/// A list was asked to hold more distinct words than its index can number.
class TooManyWords : public std::length_error {
 public:
  TooManyWords() : std::length_error("too many distinct words") {}
};

/// The most distinct words a list holds: entry numbers are 32-bit.
inline constexpr size_t kMaxDistinctWords = size_t{1} << 31;

/// The limit lists made from now on take (kMaxDistinctWords unless lowered,
/// which only tests do; at most kMaxDistinctWords).
///
/// Process-wide rather than given to each list: a run makes its tallies in
/// many places (the run's own, one per part of a large entry, the automatic
/// mode's trial, the pipeline's merge), and a test lowers the limit through
/// a front end (the command line's run), so a limit passed in would ride
/// through the front end, the run and every counter for that test alone.
size_t distinct_word_limit();
void set_distinct_word_limit(size_t limit);

class Tlist_Mot {
 public:
  Tlist_Mot();
  Tlist_Mot(const Tlist_Mot&) = delete;
  Tlist_Mot& operator=(const Tlist_Mot&) = delete;
  Tlist_Mot(Tlist_Mot&&) noexcept;
  Tlist_Mot& operator=(Tlist_Mot&&) noexcept;
  ~Tlist_Mot();

  /// Adds `w` (non-empty) or counts one more occurrence of the equal entry.
  /// Every add throws TooManyWords when a new entry would pass the limit
  /// the list was made with (distinct_word_limit()); the list is unchanged.
  void Add_mot(std::string_view w);
  /// Adds `w` `times` times in one step (times >= 1).
  void Add_mot_times(std::string_view w, int64_t times);
  /// Add_mot with the key of `w` already made (the word cutter's fast path).
  void Add_mot(std::string_view w, const FoldedKey& key) { add(w, key, 1); }
  /// The same `times` times in one step (times >= 1).
  void Add_mot(std::string_view w, const FoldedKey& key, int64_t times) { add(w, key, times); }
  /// Starts loading the index slot where `key` is looked up first, so that
  /// a caller holding several words can overlap their cache misses.
  void prefetch(const FoldedKey& key) const { simd::prefetch(&slots_[home_of(tag_of(key.hash))]); }
  /// Once that slot has had time to arrive: starts loading the entry it
  /// names when its tag is the key's, the entry an add most likely counts.
  void prefetch_entry(const FoldedKey& key) const {
    const uint32_t tag = tag_of(key.hash);
    const Slot& slot = slots_[home_of(tag)];
    if (slot.tag == tag && slot.entry != 0) simd::prefetch_kept(&(*this)[slot.entry - 1]);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// Entry `i` (< size()), in order of first appearance.
  const T_Un_Mot& operator[](size_t i) const { return chunks_[i >> kChunkBits][i & kChunkMask]; }
  /// The word of entry `i` as first met.
  std::string_view word(size_t i) const {
    const size_t c = i >> kChunkBits;
    if (c < spelling_chunks_.size() && spelling_chunks_[c]) {
      const Spelling& s = spelling_chunks_[c][i & kChunkMask];
      if (s.bytes != nullptr) return {s.bytes, s.len};
    }
    return (*this)[i].Mot();
  }
  /// What entry `i` is looked up by: its word, but for a word of the UTF-8
  /// mode that holds non-ASCII, its caseless form (engine/words/caseless.h).
  std::string_view key(size_t i) const { return (*this)[i].Mot(); }

  /// Adds `times` occurrences under `key`; a new entry shows `spelling`.
  /// Returns the entry's index.
  size_t Add_keyed(std::string_view key, std::string_view spelling, int64_t times);
  /// The same with the folded key of `key` already made.
  size_t Add_keyed(std::string_view key, const FoldedKey& folded, std::string_view spelling, int64_t times);
  /// Adds entry `i` of `other`, its count, key and spelling: how the tallies
  /// of the parts of an entry join.
  void Add_entry_of(const Tlist_Mot& other, size_t i) { Add_keyed(other.key(i), other.word(i), other.count(i)); }
  /// Adds every entry of `other`, in order, as Add_entry_of does, and
  /// empties `other`, giving its memory back as the entries are passed on,
  /// so that joining two large tallies never holds both whole.
  void Take_all_of(Tlist_Mot& other);
  /// The same for the entries i of `other` with `marked[i]` not 0 alone.
  void Take_marked_of(Tlist_Mot& other, const uint8_t* marked);
  /// The entry equal to `w` under a-z folding, or -1; `key` is the folded
  /// key of `w`. It only reads, so threads may look a list up together
  /// while nothing is added to it.
  int64_t find(std::string_view w, const FoldedKey& key) const;

  /// The index splits the entries into 2^`bits` shares by their key's hash
  /// (1 <= `bits` <= kMaxShareBits): the share of a word is share_of() its
  /// key, the same in every list. Threads may each take shares of the same
  /// lists, since an entry is only ever reached from its own share.
  static constexpr unsigned kMaxShareBits = 10;
  static size_t share_of(const FoldedKey& key, unsigned bits) { return tag_of(key.hash) >> (32 - bits); }
  /// Calls `visit(i)` for each entry i of share `share`, in the order of
  /// the index, not of the entries. The share's entries lie in one stretch
  /// of the index from the share's own start, but a word pushed on past a
  /// full slot may sit beyond its end: the walk goes on to the first free
  /// slot.
  template <class Visit>
  void visit_share(unsigned bits, size_t share, Visit&& visit) const {
    const unsigned shift = 32 - bits;
    const size_t stretch = slot_count_ >> bits;
    const size_t end = (share + 1) * stretch;
    for (size_t s = share * stretch;; ++s) {
      const Slot& slot = slots_[s & slot_mask_];
      if (slot.entry == 0) {
        if (s >= end) return;
        continue;
      }
      if ((slot.tag >> shift) == share) visit(static_cast<size_t>(slot.entry - 1));
    }
  }

  /// The entry that a spelling equal to `w` under a-z folding was tallied
  /// under before, or -1; `key` is the folded key of `w`. Spellings that
  /// differ only in the case of a-z have the same caseless form, so one
  /// slot serves them all.
  int64_t entry_of_spelling(std::string_view w, const FoldedKey& key) const {
    if (spelling_slots_.empty()) return -1;
    const size_t mask = spelling_slots_.size() - 1;
    for (size_t s = key.hash & mask;; s = (s + 1) & mask) {
      const SpellingSlot& slot = spelling_slots_[s];
      if (slot.len == 0) return -1;
      if (slot.len == key.len && slot.lo == key.lo && slot.hi == key.hi &&
          (key.len <= 16 || rest_equal(slot.bytes, w))) {
        return slot.entry;
      }
    }
  }
  /// Starts loading the slot where the spelling of `key` is looked up first.
  void prefetch_spelling(const FoldedKey& key) const {
    if (!spelling_slots_.empty()) simd::prefetch(&spelling_slots_[key.hash & (spelling_slots_.size() - 1)]);
  }
  /// Once that slot has had time to arrive: starts loading the entry it
  /// names when it holds the spelling's head, what an add counts next.
  void prefetch_spelling_entry(const FoldedKey& key) const {
    if (spelling_slots_.empty()) return;
    const SpellingSlot& slot = spelling_slots_[key.hash & (spelling_slots_.size() - 1)];
    if (slot.len != 0 && slot.lo == key.lo) simd::prefetch_kept(&(*this)[slot.entry]);
  }
  /// Remembers that the spelling `w`, of folded key `key`, belongs to
  /// entry `i`.
  void remember_spelling(std::string_view w, const FoldedKey& key, size_t i);
  int64_t count(size_t i) const { return (*this)[i].Count; }
  int64_t len(size_t i) const { return (*this)[i].Len; }

  void add_count(size_t i, int64_t n) { record(i).Count += n; }
  void set_count(size_t i, int64_t n) { record(i).Count = n; }

 private:
  // One slot of the open-addressing index: the high half of the word's
  // hash, which also gives the slot where the lookup starts, and the entry.
  // A tag that matches is confirmed against the entry's bytes.
  struct Slot {
    uint32_t tag = 0;
    uint32_t entry = 0;  ///< entry index + 1; 0 marks an empty slot
  };
  // Tables that are looked up at random live in memory of their own, on
  // huge pages when large enough (see word_tally.cc).
  struct FreeTable {
    size_t mapped_bytes;  ///< 0 (as value-initialised): from the C library's heap
    void operator()(void* p) const;
  };
  template <typename T>
  using Table = std::unique_ptr<T[], FreeTable>;
  template <typename T>
  static Table<T> make_table(size_t n, bool zeroed, bool huge_pages);

  static constexpr unsigned kChunkBits = 16;
  static constexpr size_t kChunkMask = (size_t{1} << kChunkBits) - 1;

  static uint32_t tag_of(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }
  size_t home_of(uint32_t tag) const { return tag >> home_shift_; }
  T_Un_Mot& record(size_t i) { return chunks_[i >> kChunkBits][i & kChunkMask]; }
  bool holds(const T_Un_Mot& e, std::string_view w, const FoldedKey& key) const;
  size_t add(std::string_view w, const FoldedKey& key, int64_t times);
  void append_entry(std::string_view w, int64_t times);
  const char* store_long(std::string_view w);
  void grow_index();
  void take_entries_of(Tlist_Mot& other, const uint8_t* marked);

  // Entries in chunks of a fixed size: adding one never moves the others.
  std::vector<Table<T_Un_Mot>> chunks_;
  size_t size_ = 0;
  // The bytes of the words longer than an entry holds.
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* block_free_ = nullptr;
  size_t block_left_ = 0;
  size_t next_block_size_;
  Table<Slot> slots_;
  size_t slot_count_;
  size_t slot_mask_;
  unsigned home_shift_;
  size_t limit_;
  // Only the UTF-8 mode's tallies hold spellings apart from their keys.
  // They lie in chunks beside the entries', made zeroed on first need: an
  // entry shown by its key leaves its place empty, and adding it writes
  // nothing there.
  struct Spelling {
    const char* bytes;  ///< null: the entry is shown by its key
    size_t len;
  };
  void set_spelling(size_t i, std::string_view spelling);
  std::vector<Table<Spelling>> spelling_chunks_;
  // Every spelling met, to its entry, by its folded key: open addressing,
  // with the folded head in the slot, so that a lookup of a word of up to
  // 16 bytes reads the slot alone.
  struct SpellingSlot {
    uint64_t lo = 0;
    uint64_t hi = 0;
    const char* bytes = nullptr;  ///< the whole spelling
    uint32_t len = 0;             ///< 0: an empty slot
    uint32_t entry = 0;
  };
  // The bytes past the 16th of a long spelling equal those of `w` under
  // a-z folding.
  static bool rest_equal(const char* spelling, std::string_view w);
  // Puts `slot` in the first free slot from where `hash` looks first.
  void put_spelling(const SpellingSlot& slot, uint64_t hash);
  std::vector<SpellingSlot> spelling_slots_;
  size_t spelling_count_ = 0;
};

}  // namespace kestrino
