#pragma once
// The tally of distinct words: entries in order of first appearance, words
// equal when their bytes match once a-z are folded to A-Z (nothing else is
// folded), each entry keeping the spelling under which it was first added.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrino {

struct T_Un_Mot {
  std::string Mot;        ///< the word as first met; never changed
  int64_t Count = 1;      ///< additions, plus dictionary matches
  int32_t Match_pos = 0;  ///< leading bytes matched by the dictionary matcher
  int32_t Len = 0;        ///< byte length of Mot, at least 1
};

/// True when a and b have the same length and equal bytes after folding a-z.
bool words_equal(std::string_view a, std::string_view b);

/// Hash of a word's folded bytes: equal words hash alike.
uint64_t folded_hash(std::string_view w);

/// How the tally finds a word: its first 16 bytes folded (zero past the
/// end), its length and the hash of all its folded bytes. Built by
/// engine/folded_key.h, by the word cutter while it cuts.
struct FoldedKey {
  uint64_t lo = 0;
  uint64_t hi = 0;
  uint64_t hash = 0;
  size_t len = 0;
};

class Tlist_Mot {
 public:
  Tlist_Mot();
  Tlist_Mot(const Tlist_Mot&) = delete;
  Tlist_Mot& operator=(const Tlist_Mot&) = delete;
  Tlist_Mot(Tlist_Mot&&) noexcept = default;
  Tlist_Mot& operator=(Tlist_Mot&&) noexcept = default;

  /// Adds `w` (non-empty) or counts one more occurrence of the equal entry.
  void Add_mot(std::string_view w);
  /// Adds `w` `times` times in one step (times >= 1).
  void Add_mot_times(std::string_view w, int64_t times);
  /// Add_mot with the key of `w` already made (the word cutter's fast path).
  void Add_mot(std::string_view w, const FoldedKey& key) { add(w, key, 1); }
  /// Starts loading the index slot where `key` is looked up first, so that
  /// a caller holding several words can overlap their cache misses.
  void prefetch(const FoldedKey& key) const { __builtin_prefetch(&slots_[key.hash & slot_mask_]); }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const T_Un_Mot& operator[](size_t i) const {
    settle_counts();
    return entries_[i];
  }
  T_Un_Mot& operator[](size_t i) {
    settle_counts();
    return entries_[i];
  }
  /// The word of entry `i` as first met, and its count.
  std::string_view word(size_t i) const { return (*this)[i].Mot; }
  int64_t count(size_t i) const { return (*this)[i].Count; }
  const std::vector<T_Un_Mot>& entries() const {
    settle_counts();
    return entries_;
  }

 private:
  // One slot of the open-addressing index beside the ordered entries. The
  // folded head and length decide equality for words of up to 16 bytes, so
  // the common lookup touches one slot and no string.
  // Repeated words are counted in the slot itself, so that the common
  // lookup touches one cache line; the entries catch up when read.
  struct alignas(32) Slot {
    uint64_t lo = 0;
    uint64_t hi = 0;
    uint32_t len = 0;
    uint32_t entry = 0;    ///< entry index + 1; 0 marks an empty slot
    int64_t unsettled = 0;  ///< occurrences not yet added to the entry's Count
  };

  void add(std::string_view w, const FoldedKey& key, int64_t times);
  size_t find_slot(std::string_view w, const FoldedKey& key) const;
  void grow();
  void settle_counts() const {
    if (!unsettled_slots_.empty()) settle_all();
  }
  void settle_all() const;

  // Mutable: reading the entries first moves the slots' counts into them.
  mutable std::vector<T_Un_Mot> entries_;
  mutable std::vector<Slot> slots_;
  mutable std::vector<uint32_t> unsettled_slots_;
  size_t slot_mask_;
};

}  // namespace kestrino
