#include "engine/dictionary_automaton.h"

#include <algorithm>

namespace kestrino {

size_t DictionaryAutomaton::PartialSetHash::operator()(const PartialSet& set) const {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ set.size();
  for (const Partial& p : set) {
    h ^= (uint64_t{p.entry} << 32) | p.pos;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return static_cast<size_t>(h);
}

DictionaryAutomaton::DictionaryAutomaton(Tlist_Mot& list, size_t cache_limit_bytes)
    : list_(list), cache_limit_(cache_limit_bytes) {
  build_byte_classes();
  build_first_byte_index();
  PartialSet start;
  for (uint32_t e = 0; e < list_.size(); ++e) {
    const T_Un_Mot& m = list_[e];
    if (m.Match_pos > 0 && static_cast<size_t>(m.Match_pos) < m.Mot.size()) {
      start.push_back({e, static_cast<uint32_t>(m.Match_pos)});
    }
  }
  row_ = intern(start);
}

void DictionaryAutomaton::build_byte_classes() {
  bool used[256] = {};
  for (const T_Un_Mot& m : list_.entries()) {
    for (unsigned char c : m.Mot) used[c] = true;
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

void DictionaryAutomaton::build_first_byte_index() {
  for (uint32_t e = 0; e < list_.size(); ++e) {
    const std::string& word = list_[e].Mot;
    if (!word.empty()) starters_[static_cast<unsigned char>(word[0])].push_back(e);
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

// One byte for every entry at once: entries in flight advance or drop back
// to idle (the breaking byte does not restart them); idle entries whose word
// starts with the byte begin.
int32_t DictionaryAutomaton::compute_step(int32_t row, uint8_t byte) {
  const PartialSet& current = *states_[static_cast<size_t>(row) / class_count_];
  const std::vector<uint32_t>& starters = starters_[byte];
  scratch_next_.clear();
  scratch_completed_.clear();
  auto begin_entry = [&](uint32_t e) {
    if (list_[e].Mot.size() == 1) {
      scratch_completed_.push_back(e);
    } else {
      scratch_next_.push_back({e, 1});
    }
  };
  size_t s = 0;
  for (const Partial& p : current) {
    while (s < starters.size() && starters[s] < p.entry) begin_entry(starters[s++]);
    if (s < starters.size() && starters[s] == p.entry) ++s;  // in flight, not idle
    const std::string& word = list_[p.entry].Mot;
    if (static_cast<unsigned char>(word[p.pos]) != byte) continue;
    if (p.pos + 1 == word.size()) {
      scratch_completed_.push_back(p.entry);
    } else {
      scratch_next_.push_back({p.entry, p.pos + 1});
    }
  }
  while (s < starters.size()) begin_entry(starters[s++]);

  const int32_t next_row = intern(scratch_next_);
  if (scratch_completed_.empty()) return next_row;
  completing_.push_back({next_row, static_cast<uint32_t>(completed_entries_.size()),
                         static_cast<uint32_t>(scratch_completed_.size()), 0});
  completed_entries_.insert(completed_entries_.end(), scratch_completed_.begin(),
                            scratch_completed_.end());
  return -2 - static_cast<int32_t>(completing_.size() - 1);
}

int32_t DictionaryAutomaton::intern(const PartialSet& set) {
  auto found = interned_.find(set);
  if (found != interned_.end()) return found->second;
  const int32_t row = static_cast<int32_t>(states_.size() * class_count_);
  auto inserted = interned_.emplace(set, row).first;
  states_.push_back(&inserted->first);  // map nodes do not move
  partials_held_ += set.size();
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
  const PartialSet keep = *states_[static_cast<size_t>(row) / class_count_];
  interned_.clear();
  states_.clear();
  table_.clear();
  completing_.clear();
  completed_entries_.clear();
  partials_held_ = 0;
  ++flushes_;
  return intern(keep);
}

void DictionaryAutomaton::fold_hits() {
  for (CompletingStep& step : completing_) {
    if (step.hits == 0) continue;
    for (uint32_t k = 0; k < step.completed_count; ++k) {
      list_[completed_entries_[step.first_completed + k]].Count += step.hits;
    }
    step.hits = 0;
  }
}

void DictionaryAutomaton::sync_entries() {
  fold_hits();
  for (size_t e = 0; e < list_.size(); ++e) list_[e].Match_pos = 0;
  for (const Partial& p : *states_[static_cast<size_t>(row_) / class_count_]) {
    list_[p.entry].Match_pos = static_cast<int32_t>(p.pos);
  }
}

size_t DictionaryAutomaton::cache_bytes() const {
  constexpr size_t kNodeOverhead = 64;  // map node, key vector header, bucket
  return table_.size() * sizeof(int32_t) + partials_held_ * sizeof(Partial) +
         states_.size() * (kNodeOverhead + sizeof(void*)) +
         completing_.size() * sizeof(CompletingStep) +
         completed_entries_.size() * sizeof(uint32_t);
}

}  // namespace kestrino
