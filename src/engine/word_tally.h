#pragma once
// The tally of distinct words: entries in order of first appearance, words
// equal when their bytes match once a-z are folded to A-Z (nothing else is
// folded), each entry keeping the spelling under which it was first added.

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

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const T_Un_Mot& operator[](size_t i) const { return entries_[i]; }
  T_Un_Mot& operator[](size_t i) { return entries_[i]; }
  const std::vector<T_Un_Mot>& entries() const { return entries_; }

 private:
  void grow();
  size_t find_slot(std::string_view w, uint64_t h) const;

  std::vector<T_Un_Mot> entries_;
  // Open-addressing index beside the ordered entries: slot -> entry index + 1
  // (0 marks an empty slot), with the hash kept to skip most comparisons.
  std::vector<uint32_t> slots_;
  std::vector<uint32_t> slot_hash_;
};

}  // namespace kestrino
