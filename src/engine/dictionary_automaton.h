#pragma once
// A lazily built automaton that gives, for a whole dictionary at once, the
// results of matching every entry on its own: each entry's Match_pos and
// Count evolve exactly as if the entry alone were compared with every byte.
//
// A state is the set of entries in the middle of a match, with how far each
// has got; the entries that began at the last byte, often hundreds, are kept
// as those that did not (usually none), so states stay small. States are made the first time they are reached and interned; the
// step from a state on a byte is computed once and then read from a table,
// so the cost per byte does not grow with the dictionary. The cache of states
// is bounded: past its limit it is dropped and rebuilt from the current state.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/word_tally.h"

namespace kestrino {

class DictionaryAutomaton {
 public:
  static constexpr size_t kDefaultCacheLimit = 32u << 20;

  /// Starts from the entries' current Match_pos. `list` must outlive the
  /// automaton and keep its entries while it lives.
  explicit DictionaryAutomaton(Tlist_Mot& list, size_t cache_limit_bytes = kDefaultCacheLimit);
  DictionaryAutomaton(const DictionaryAutomaton&) = delete;
  DictionaryAutomaton& operator=(const DictionaryAutomaton&) = delete;

  void feed(const uint8_t* data, size_t size);
  /// Adds the matches counted so far to Count and writes every Match_pos.
  void sync_entries();

  size_t cached_states() const { return states_.size(); }
  /// How often the cache was dropped for reaching its limit.
  uint64_t cache_flushes() const { return flushes_; }
  /// Memory the cache holds, about; kept near the limit.
  size_t cache_bytes() const;

 private:
  struct Partial {
    uint32_t entry;
    uint32_t pos;  // bytes of the entry's word matched so far, > 0
  };
  // A state in the compact form it is interned under (see compute_step):
  // [last byte or kNoByte, kListsMissing or kListsPresent, n, n entry
  // numbers, then (entry, pos) pairs sorted by entry].
  using StateKey = std::vector<uint32_t>;
  struct StateKeyHash {
    size_t operator()(const StateKey& key) const;
  };
  struct StateView {
    uint32_t last_byte;
    bool lists_missing;
    const uint32_t* listed;
    size_t listed_count;
    const uint32_t* deep;  // (entry, pos) pairs
    size_t deep_count;
  };
  // A step that completes one or more entries: taken rarely enough to be
  // counted here and folded into the entries' Count later.
  struct CompletingStep {
    int32_t next_row;
    uint32_t first_completed;
    uint32_t completed_count;
    int64_t hits;
  };
  static constexpr uint32_t kNoByte = 256;
  static constexpr uint32_t kListsPresent = 0;
  static constexpr uint32_t kListsMissing = 1;

  void build_byte_classes();
  void build_indexes();
  int32_t step_slow(int32_t row, uint8_t byte);
  int32_t compute_step(int32_t row, uint8_t byte);
  void advance_deep(const StateView& state, uint8_t byte);
  void advance_fresh(const StateView& state, uint8_t byte);
  void start_fresh(const StateView& state, uint8_t byte);
  void make_key(uint32_t byte, bool lists_missing, std::vector<uint32_t>& listed);
  StateView view(int32_t row) const;
  std::vector<uint32_t> fresh_entries(const StateView& state) const;
  int32_t intern(const StateKey& key);
  void grow_table_for_one_row();
  int32_t flush_keeping(int32_t row);
  void fold_hits();

  Tlist_Mot& list_;
  const size_t cache_limit_;

  // Bytes that no word holds all act alike, so the table has one column per
  // class of bytes rather than 256.
  uint8_t byte_class_[256];
  uint32_t class_count_ = 1;
  // Words of two bytes or more by first byte, sorted by entry; the same
  // sorted by second byte, with where each second byte begins.
  std::vector<uint32_t> starters_[256];
  std::vector<uint32_t> by_second_[256];
  std::vector<uint32_t> second_begin_[256];
  std::vector<uint32_t> single_[256];  // one-byte words

  // Cells of a row: >= 0 is the next state's row offset; kUnknown a step not
  // computed yet; otherwise -2 - index into completing_.
  static constexpr int32_t kUnknown = -1;
  std::vector<int32_t> table_;
  std::unordered_map<StateKey, int32_t, StateKeyHash> interned_;
  std::vector<const StateKey*> states_;  // by state number = row / class_count_
  size_t key_words_held_ = 0;
  std::vector<CompletingStep> completing_;
  std::vector<uint32_t> completed_entries_;
  int32_t row_ = 0;
  uint64_t flushes_ = 0;

  std::vector<Partial> scratch_deep_;
  std::vector<Partial> scratch_second_;
  std::vector<uint32_t> scratch_listed_;
  std::vector<uint32_t> scratch_completed_;
  StateKey scratch_key_;
};

}  // namespace kestrino
