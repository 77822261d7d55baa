#include "engine/dictionary_automaton.h"

#include <algorithm>
#include <iterator>

namespace kestrino {

size_t DictionaryAutomaton::StateKeyHash::operator()(const StateKey& key) const {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
  for (uint32_t word : key) {
    h ^= word;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return static_cast<size_t>(h);
}

DictionaryAutomaton::DictionaryAutomaton(Tlist_Mot& list, size_t cache_limit_bytes)
    : list_(list), cache_limit_(cache_limit_bytes) {
  build_byte_classes();
  build_indexes();
  // Partial matches handed over by the entries all go to the general part of
  // the state; the compact form is only an economy.
  StateKey start = {kNoByte, kListsPresent, 0};
  for (uint32_t e = 0; e < list_.size(); ++e) {
    const int64_t pos = list_.match_pos(e);
    if (pos > 0 && pos < list_.len(e)) {
      start.push_back(e);
      start.push_back(static_cast<uint32_t>(pos));
    }
  }
  row_ = intern(start);
}

void DictionaryAutomaton::build_byte_classes() {
  bool used[256] = {};
  for (size_t e = 0; e < list_.size(); ++e) {
    for (unsigned char c : list_.word(e)) used[c] = true;
  }
  for (int b = 0; b < 256; ++b) byte_class_[b] = 0;
  class_count_ = 1;
  for (int b = 0; b < 256; ++b) {
    if (used[b]) byte_class_[b] = static_cast<uint8_t>(class_count_++);
  }
  // 256 used bytes would overflow the class byte; class 0 is then unused.
  if (class_count_ == 257) {
    for (int b = 0; b < 256; ++b) byte_class_[b] = static_cast<uint8_t>(b);
    class_count_ = 256;
  }
}

void DictionaryAutomaton::build_indexes() {
  for (uint32_t e = 0; e < list_.size(); ++e) {
    const std::string_view word = list_.word(e);
    if (word.empty()) continue;
    const unsigned char first = static_cast<unsigned char>(word[0]);
    (word.size() == 1 ? single_[first] : starters_[first]).push_back(e);
  }
  for (int b = 0; b < 256; ++b) {
    if (starters_[b].empty()) continue;
    std::vector<uint32_t>& group = by_second_[b];
    group = starters_[b];
    auto second = [&](uint32_t e) { return static_cast<unsigned char>(list_.word(e)[1]); };
    std::stable_sort(group.begin(), group.end(),
                     [&](uint32_t x, uint32_t y) { return second(x) < second(y); });
    std::vector<uint32_t>& begin = second_begin_[b];
    begin.assign(257, 0);
    for (uint32_t e : group) ++begin[second(e) + 1];
    for (int c = 0; c < 256; ++c) begin[c + 1] += begin[c];
  }
}

void DictionaryAutomaton::feed(const uint8_t* data, size_t size) {
  int32_t row = row_;
  const int32_t* table = table_.data();
  const uint8_t* byte_class = byte_class_;
  for (size_t i = 0; i < size; ++i) {
    const int32_t cell = table[row + byte_class[data[i]]];
    if (cell >= 0) [[likely]] {
      row = cell;
    } else if (cell != kUnknown) {
      CompletingStep& step = completing_[static_cast<size_t>(-2 - cell)];
      ++step.hits;
      row = step.next_row;
    } else {
      row = step_slow(row, data[i]);
      table = table_.data();
    }
  }
  row_ = row;
}

int32_t DictionaryAutomaton::step_slow(int32_t row, uint8_t byte) {
  int32_t cell = table_[row + byte_class_[byte]];
  if (cell == kUnknown) {
    if (cache_bytes() > cache_limit_) row = flush_keeping(row);
    cell = compute_step(row, byte);
    table_[row + byte_class_[byte]] = cell;
  }
  if (cell >= 0) return cell;
  CompletingStep& step = completing_[static_cast<size_t>(-2 - cell)];
  ++step.hits;
  return step.next_row;
}

DictionaryAutomaton::StateView DictionaryAutomaton::view(int32_t row) const {
  const StateKey& key = *states_[static_cast<size_t>(row) / class_count_];
  const size_t listed = key[2];
  return StateView{key[0],      key[1] == kListsMissing,  key.data() + 3,
                   listed,      key.data() + 3 + listed, (key.size() - 3 - listed) / 2};
}

// The entries that began at the state's last byte (Match_pos 1).
std::vector<uint32_t> DictionaryAutomaton::fresh_entries(const StateView& state) const {
  if (!state.lists_missing) return {state.listed, state.listed + state.listed_count};
  std::vector<uint32_t> fresh;
  const std::vector<uint32_t>& all = starters_[state.last_byte];
  std::set_difference(all.begin(), all.end(), state.listed, state.listed + state.listed_count,
                      std::back_inserter(fresh));
  return fresh;
}

// One byte for every entry at once: entries in flight advance or drop back
// to idle (the breaking byte does not restart them); idle entries whose word
// starts with the byte begin.
int32_t DictionaryAutomaton::compute_step(int32_t row, uint8_t byte) {
  const StateView state = view(row);
  scratch_completed_.clear();
  advance_deep(state, byte);
  advance_fresh(state, byte);
  start_fresh(state, byte);
  // Both advanced parts are sorted by entry and disjoint: merge them.
  auto deep = scratch_deep_.begin(), second = scratch_second_.begin();
  while (deep != scratch_deep_.end() || second != scratch_second_.end()) {
    const bool take_deep = second == scratch_second_.end() ||
                           (deep != scratch_deep_.end() && deep->entry < second->entry);
    const Partial p = take_deep ? *deep++ : *second++;
    scratch_key_.push_back(p.entry);
    scratch_key_.push_back(p.pos);
  }

  const int32_t next_row = intern(scratch_key_);
  if (scratch_completed_.empty()) return next_row;
  completing_.push_back({next_row, static_cast<uint32_t>(completed_entries_.size()),
                         static_cast<uint32_t>(scratch_completed_.size()), 0});
  completed_entries_.insert(completed_entries_.end(), scratch_completed_.begin(),
                            scratch_completed_.end());
  return -2 - static_cast<int32_t>(completing_.size() - 1);
}

void DictionaryAutomaton::advance_deep(const StateView& state, uint8_t byte) {
  scratch_deep_.clear();
  for (size_t i = 0; i < state.deep_count; ++i) {
    const uint32_t e = state.deep[2 * i], pos = state.deep[2 * i + 1];
    const std::string_view word = list_.word(e);
    if (static_cast<unsigned char>(word[pos]) != byte) continue;
    if (pos + 1 == word.size()) {
      scratch_completed_.push_back(e);
    } else {
      scratch_deep_.push_back({e, pos + 1});
    }
  }
}

// The entries that began at the last byte and whose second byte is `byte`.
void DictionaryAutomaton::advance_fresh(const StateView& state, uint8_t byte) {
  scratch_second_.clear();
  auto advance = [&](uint32_t e) {
    if (list_.len(e) == 2) {
      scratch_completed_.push_back(e);
    } else {
      scratch_second_.push_back({e, 2});
    }
  };
  if (state.last_byte == kNoByte) return;
  if (!state.lists_missing) {
    for (size_t k = 0; k < state.listed_count; ++k) {
      const uint32_t e = state.listed[k];
      if (static_cast<unsigned char>(list_.word(e)[1]) == byte) advance(e);
    }
    return;
  }
  const std::vector<uint32_t>& group = by_second_[state.last_byte];
  const std::vector<uint32_t>& begin = second_begin_[state.last_byte];
  size_t k = 0;
  for (uint32_t i = begin[byte]; i < begin[byte + 1]; ++i) {
    const uint32_t e = group[i];
    while (k < state.listed_count && state.listed[k] < e) ++k;
    if (k < state.listed_count && state.listed[k] == e) continue;  // not fresh
    advance(e);
  }
}

// Idle entries whose word starts with `byte` begin; those in flight do not.
void DictionaryAutomaton::start_fresh(const StateView& state, uint8_t byte) {
  scratch_completed_.insert(scratch_completed_.end(), single_[byte].begin(), single_[byte].end());
  std::vector<uint32_t> busy;  // in the deep part, starting with `byte`
  for (size_t i = 0; i < state.deep_count; ++i) {
    const uint32_t e = state.deep[2 * i];
    if (static_cast<unsigned char>(list_.word(e)[0]) == byte) busy.push_back(e);
  }
  scratch_listed_.clear();
  if (state.last_byte != byte) {
    make_key(byte, true, busy);  // every starter is idle but the busy ones
    return;
  }
  const uint32_t* listed = state.listed;
  const uint32_t* listed_end = listed + state.listed_count;
  if (!state.lists_missing) {
    // The fresh ones are busy too.
    std::set_union(listed, listed_end, busy.begin(), busy.end(), std::back_inserter(scratch_listed_));
    make_key(byte, true, scratch_listed_);
  } else {
    // Only those that were not fresh, and are not busy, are idle.
    std::set_difference(listed, listed_end, busy.begin(), busy.end(),
                        std::back_inserter(scratch_listed_));
    make_key(byte, false, scratch_listed_);
  }
}

// Starts scratch_key_ with the fresh entries of `byte`, given either as those
// that are (lists_missing false) or as those that are not: whichever list is
// shorter goes into the key, so that equal states get equal keys.
void DictionaryAutomaton::make_key(uint32_t byte, bool lists_missing, std::vector<uint32_t>& listed) {
  const std::vector<uint32_t>& all = starters_[byte];
  const size_t missing = lists_missing ? listed.size() : all.size() - listed.size();
  const size_t present = all.size() - missing;
  scratch_key_.clear();
  if (present == 0) {
    scratch_key_.assign({kNoByte, kListsPresent, 0});
    return;
  }
  const bool want_missing = missing < present;
  if (want_missing != lists_missing) {
    std::vector<uint32_t> other;
    std::set_difference(all.begin(), all.end(), listed.begin(), listed.end(), std::back_inserter(other));
    listed.swap(other);
  }
  scratch_key_.assign({byte, want_missing ? kListsMissing : kListsPresent,
                       static_cast<uint32_t>(listed.size())});
  scratch_key_.insert(scratch_key_.end(), listed.begin(), listed.end());
}

int32_t DictionaryAutomaton::intern(const StateKey& key) {
  auto found = interned_.find(key);
  if (found != interned_.end()) return found->second;
  const int32_t row = static_cast<int32_t>(states_.size() * class_count_);
  auto inserted = interned_.emplace(key, row).first;
  states_.push_back(&inserted->first);  // map nodes do not move
  key_words_held_ += key.size();
  grow_table_for_one_row();
  table_.resize(table_.size() + class_count_, kUnknown);
  return row;
}

// Doubling, but never past the limit, so that the last growth does not
// reserve twice what the cache may hold.
void DictionaryAutomaton::grow_table_for_one_row() {
  const size_t needed = table_.size() + class_count_;
  if (needed <= table_.capacity()) return;
  const size_t limit_cells = cache_limit_ / sizeof(int32_t) + class_count_;
  table_.reserve(std::max(needed, std::min(2 * table_.capacity(), limit_cells)));
}

int32_t DictionaryAutomaton::flush_keeping(int32_t row) {
  fold_hits();
  const StateKey keep = *states_[static_cast<size_t>(row) / class_count_];
  interned_.clear();
  states_.clear();
  table_.clear();
  completing_.clear();
  completed_entries_.clear();
  key_words_held_ = 0;
  ++flushes_;
  return intern(keep);
}

void DictionaryAutomaton::fold_hits() {
  for (CompletingStep& step : completing_) {
    if (step.hits == 0) continue;
    for (uint32_t k = 0; k < step.completed_count; ++k) {
      list_.add_count(completed_entries_[step.first_completed + k], step.hits);
    }
    step.hits = 0;
  }
}

void DictionaryAutomaton::sync_entries() {
  fold_hits();
  for (size_t e = 0; e < list_.size(); ++e) list_.set_match_pos(e, 0);
  const StateView state = view(row_);
  for (size_t i = 0; i < state.deep_count; ++i) {
    list_.set_match_pos(state.deep[2 * i], state.deep[2 * i + 1]);
  }
  for (uint32_t e : fresh_entries(state)) list_.set_match_pos(e, 1);
}

size_t DictionaryAutomaton::cache_bytes() const {
  constexpr size_t kNodeOverhead = 64;  // map node, key vector header, bucket
  return table_.size() * sizeof(int32_t) + key_words_held_ * sizeof(uint32_t) +
         states_.size() * (kNodeOverhead + sizeof(void*)) +
         completing_.size() * sizeof(CompletingStep) +
         completed_entries_.size() * sizeof(uint32_t);
}

}  // namespace kestrino
