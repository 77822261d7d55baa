#include "engine/dictionary_automaton.h"

#include <algorithm>

#include "engine/dictionary.h"
#include "platform/io_error.h"

namespace kestrino {

DictionaryAutomaton::DictionaryAutomaton(DictionaryList& list, size_t dense_cells)
    : list_(list), dense_budget_(dense_cells) {
  build_classes();
  build_trie();
  link_failures();
  build_dense_rows();
}

// Bytes that no line holds all act alike, so a row has one column per byte
// that some line holds, and one for all the others.
void DictionaryAutomaton::build_classes() {
  bool used[256] = {};
  for (size_t e = 0; e < list_.size(); ++e) {
    for (unsigned char c : list_.word(e)) used[c] = true;
  }
  class_count_ = 1;
  for (int b = 0; b < 256; ++b) class_[b] = used[b] ? static_cast<uint8_t>(class_count_++) : 0;
  if (class_count_ == 257) {  // every byte is used: class 0 stays empty
    for (int b = 0; b < 256; ++b) class_[b] = static_cast<uint8_t>(b);
    class_count_ = 256;
  }
}

// Level by level, as a radix sort of the lines would go: the lines that
// share a state's prefix lie together, and are split by their next byte
// into the state's children. Each byte of each line is read once.
void DictionaryAutomaton::build_trie() {
  const size_t n = list_.size();
  std::vector<uint32_t> order(n), scratch;
  for (size_t e = 0; e < n; ++e) order[e] = static_cast<uint32_t>(e);
  std::vector<uint32_t> range_begin{0}, range_end{static_cast<uint32_t>(n)};
  first_child_.assign(1, 0);
  child_count_.assign(1, 0);
  label_.assign(1, 0);
  first_line_.assign(1, kNone);

  auto byte_at = [this](uint32_t e, size_t depth) { return static_cast<uint8_t>(list_.word(e)[depth]); };
  size_t level_begin = 0, level_end = 1;
  for (size_t depth = 0; level_begin < level_end; ++depth) {
    for (size_t v = level_begin; v < level_end; ++v) {
      uint32_t begin = range_begin[v];
      const uint32_t end = range_end[v];
      // The line that ends here, if any, is the only one of its length.
      for (uint32_t i = begin; i < end; ++i) {
        if (list_.word(order[i]).size() != depth) continue;
        std::swap(order[i], order[begin]);
        first_line_[v] = static_cast<uint32_t>(lines_.size());
        const uint32_t e = order[begin];
        lines_.push_back(Line{0, depth, 0, e, kNone});
        ++begin;
        break;
      }
      uint32_t* const first = order.data() + begin;
      uint32_t* const last = order.data() + end;
      if (end - begin <= 24) {
        for (uint32_t* p = first + 1; p < last; ++p) {  // insertion sort by the next byte
          const uint32_t e = *p;
          const uint8_t b = byte_at(e, depth);
          uint32_t* q = p;
          for (; q > first && byte_at(q[-1], depth) > b; --q) *q = q[-1];
          *q = e;
        }
      } else {
        size_t at[257] = {};
        for (uint32_t* p = first; p < last; ++p) ++at[byte_at(*p, depth) + 1];
        for (int b = 0; b < 256; ++b) at[b + 1] += at[b];
        scratch.resize(end - begin);
        for (uint32_t* p = first; p < last; ++p) scratch[at[byte_at(*p, depth)]++] = *p;
        std::copy(scratch.begin(), scratch.end(), first);
      }
      first_child_[v] = static_cast<uint32_t>(label_.size());
      for (uint32_t i = begin; i < end;) {
        const uint8_t b = byte_at(order[i], depth);
        uint32_t j = i + 1;
        while (j < end && byte_at(order[j], depth) == b) ++j;
        if (label_.size() >= size_t{UINT32_MAX / 2}) throw IoError("Dictionary too large");
        label_.push_back(b);
        first_child_.push_back(0);
        child_count_.push_back(0);
        first_line_.push_back(kNone);
        range_begin.push_back(i);
        range_end.push_back(j);
        ++child_count_[v];
        i = j;
      }
    }
    level_begin = level_end;
    level_end = label_.size();
  }
}

uint32_t DictionaryAutomaton::child(uint32_t state, uint8_t byte) const {
  const uint8_t* first = label_.data() + first_child_[state];
  const uint8_t* last = first + child_count_[state];
  if (last - first <= 8) {
    for (const uint8_t* p = first; p < last; ++p) {
      if (*p == byte) return static_cast<uint32_t>(p - label_.data());
    }
    return kNone;
  }
  const uint8_t* p = std::lower_bound(first, last, byte);
  return p != last && *p == byte ? static_cast<uint32_t>(p - label_.data()) : kNone;
}

// Breadth first, so that a state's failure, shallower, is always known; a
// state that ends no line of its own reports those its failure reports.
void DictionaryAutomaton::link_failures() {
  fail_.assign(label_.size(), 0);
  for (uint32_t u = 0; u < label_.size(); ++u) {
    const uint32_t end = first_child_[u] + child_count_[u];
    for (uint32_t v = first_child_[u]; v < end; ++v) {
      uint32_t f = 0;
      if (u != 0) {
        f = fail_[u];
        for (;;) {
          const uint32_t w = child(f, label_[v]);
          if (w != kNone) {
            f = w;
            break;
          }
          if (f == 0) break;
          f = fail_[f];
        }
      }
      fail_[v] = f;
      if (first_line_[v] == kNone) {
        first_line_[v] = first_line_[f];
      } else {
        lines_[first_line_[v]].next = first_line_[f];
      }
    }
  }
}

uint32_t DictionaryAutomaton::cell_of(uint32_t state) const {
  const uint32_t code =
      state < dense_states_ ? state * class_count_ : dense_cells_ + (state - dense_states_);
  return code | (first_line_[state] != kNone ? kReports : 0);
}

uint32_t DictionaryAutomaton::state_of(uint32_t code) const {
  return code < dense_cells_ ? code / class_count_ : code - dense_cells_ + dense_states_;
}

void DictionaryAutomaton::build_dense_rows() {
  const size_t fit = std::max<size_t>(1, dense_budget_ / class_count_);
  dense_states_ = static_cast<uint32_t>(std::min(label_.size(), fit));
  dense_cells_ = dense_states_ * class_count_;
  dense_.resize(dense_cells_);
  for (uint32_t s = 0; s < dense_states_; ++s) {
    uint32_t* row = dense_.data() + size_t{s} * class_count_;
    if (s == 0) {
      std::fill(row, row + class_count_, cell_of(0));
    } else {
      const uint32_t* failed = dense_.data() + size_t{fail_[s]} * class_count_;
      std::copy(failed, failed + class_count_, row);
    }
    const uint32_t end = first_child_[s] + child_count_[s];
    for (uint32_t w = first_child_[s]; w < end; ++w) row[class_[label_[w]]] = cell_of(w);
  }
}

uint32_t DictionaryAutomaton::step_sparse(uint32_t state, uint8_t byte) const {
  for (;;) {
    const uint32_t w = child(state, byte);
    if (w != kNone) return cell_of(w);
    state = fail_[state];
    if (state < dense_states_) return dense_[size_t{state} * class_count_ + class_[byte]];
  }
}

void DictionaryAutomaton::report(uint32_t state, uint64_t end) {
  for (uint32_t r = first_line_[state]; r != kNone;) {
    Line& line = lines_[r];
    if (end - line.len >= line.last_end) {
      ++line.hits;
      line.last_end = end;
    }
    r = line.next;
  }
}

template <bool kAllDense>
void DictionaryAutomaton::run(const uint8_t* data, size_t size) {
  uint32_t code = code_;
  const uint32_t* dense = dense_.data();
  const uint32_t dense_cells = dense_cells_;
  const uint8_t* classes = class_;
  for (size_t i = 0; i < size; ++i) {
    uint32_t cell;
    if (kAllDense || code < dense_cells) [[likely]] {
      cell = dense[code + classes[data[i]]];
    } else {
      cell = step_sparse(code - dense_cells + dense_states_, data[i]);
    }
    code = cell & ~kReports;
    if (cell & kReports) [[unlikely]] report(state_of(code), position_ + i + 1);
  }
  code_ = code;
  position_ += size;
}

void DictionaryAutomaton::feed(const uint8_t* data, size_t size) {
  if (dense_states_ == label_.size()) {
    run<true>(data, size);
  } else {
    run<false>(data, size);
  }
}

void DictionaryAutomaton::sync_entries() {
  for (Line& line : lines_) {
    if (line.hits == 0) continue;
    list_.add_count(line.entry, line.hits);
    line.hits = 0;
  }
}

}  // namespace kestrino
