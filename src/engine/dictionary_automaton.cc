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
  nodes_.assign(1, Node{0, 0, kNone, 0, 0});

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
        nodes_[v].first_line = static_cast<uint32_t>(lines_.size());
        const uint32_t e = order[begin];
        lines_.push_back(Line{0, depth, 0, e, kNone});
        longest_ = std::max(longest_, depth);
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
      nodes_[v].first_child = static_cast<uint32_t>(nodes_.size());
      for (uint32_t i = begin; i < end;) {
        const uint8_t b = byte_at(order[i], depth);
        uint32_t j = i + 1;
        while (j < end && byte_at(order[j], depth) == b) ++j;
        if (nodes_.size() >= size_t{UINT32_MAX / 2}) throw IoError("Dictionary too large");
        nodes_.push_back(Node{0, 0, kNone, 0, b});
        range_begin.push_back(i);
        range_end.push_back(j);
        ++nodes_[v].child_count;
        i = j;
      }
    }
    level_begin = level_end;
    level_end = nodes_.size();
  }
}

uint32_t DictionaryAutomaton::child(uint32_t state, uint8_t byte) const {
  const Node& node = nodes_[state];
  const Node* first = nodes_.data() + node.first_child;
  const Node* last = first + node.child_count;
  if (node.child_count <= 8) {
    for (const Node* p = first; p < last; ++p) {
      if (p->label == byte) return static_cast<uint32_t>(p - nodes_.data());
    }
    return kNone;
  }
  const Node* p = std::lower_bound(first, last, byte, [](const Node& x, uint8_t b) { return x.label < b; });
  return p != last && p->label == byte ? static_cast<uint32_t>(p - nodes_.data()) : kNone;
}

// Breadth first, so that a state's failure, shallower, is always known; a
// state that ends no line of its own reports those its failure reports.
void DictionaryAutomaton::link_failures() {
  for (uint32_t u = 0; u < nodes_.size(); ++u) {
    const uint32_t end = nodes_[u].first_child + nodes_[u].child_count;
    for (uint32_t v = nodes_[u].first_child; v < end; ++v) {
      uint32_t f = 0;
      if (u != 0) {
        f = nodes_[u].fail;
        for (;;) {
          const uint32_t w = child(f, nodes_[v].label);
          if (w != kNone) {
            f = w;
            break;
          }
          if (f == 0) break;
          f = nodes_[f].fail;
        }
      }
      Node& node = nodes_[v];
      node.fail = f;
      if (node.first_line == kNone) {
        node.first_line = nodes_[f].first_line;
      } else {
        lines_[node.first_line].next = nodes_[f].first_line;
      }
    }
  }
}

uint32_t DictionaryAutomaton::cell_of(uint32_t state) const {
  const uint32_t code =
      state < dense_states_ ? state * class_count_ : dense_cells_ + (state - dense_states_);
  return code | (nodes_[state].first_line != kNone ? kReports : 0);
}

uint32_t DictionaryAutomaton::state_of(uint32_t code) const {
  return code < dense_cells_ ? code / class_count_ : code - dense_cells_ + dense_states_;
}

void DictionaryAutomaton::build_dense_rows() {
  const size_t fit = std::max<size_t>(1, dense_budget_ / class_count_);
  dense_states_ = static_cast<uint32_t>(std::min(nodes_.size(), fit));
  dense_cells_ = dense_states_ * class_count_;
  dense_.resize(dense_cells_);
  for (uint32_t s = 0; s < dense_states_; ++s) {
    uint32_t* row = dense_.data() + size_t{s} * class_count_;
    if (s == 0) {
      std::fill(row, row + class_count_, cell_of(0));
    } else {
      const uint32_t* failed = dense_.data() + size_t{nodes_[s].fail} * class_count_;
      std::copy(failed, failed + class_count_, row);
    }
    const uint32_t end = nodes_[s].first_child + nodes_[s].child_count;
    for (uint32_t w = nodes_[s].first_child; w < end; ++w) row[class_[nodes_[w].label]] = cell_of(w);
  }
}

uint32_t DictionaryAutomaton::step_sparse(uint32_t state, uint8_t byte) const {
  for (;;) {
    const uint32_t w = child(state, byte);
    if (w != kNone) return cell_of(w);
    state = nodes_[state].fail;
    if (state < dense_states_) return dense_[size_t{state} * class_count_ + class_[byte]];
  }
}

void DictionaryAutomaton::report(uint32_t state, uint64_t end) {
  for (uint32_t r = nodes_[state].first_line; r != kNone;) {
    Line& line = lines_[r];
    if (end - line.len >= line.last_end) {
      ++line.hits;
      line.last_end = end;
    }
    r = line.next;
  }
}

template <bool kAllDense>
inline uint32_t DictionaryAutomaton::step(uint32_t code, uint8_t byte) const {
  if (kAllDense || code < dense_cells_) [[likely]] return dense_[code + class_[byte]];
  return step_sparse(code - dense_cells_ + dense_states_, byte);
}

template <bool kAllDense>
void DictionaryAutomaton::run(const uint8_t* data, size_t size) {
  uint32_t code = code_;
  for (size_t i = 0; i < size; ++i) {
    const uint32_t cell = step<kAllDense>(code, data[i]);
    code = cell & ~kReports;
    if (cell & kReports) [[unlikely]] report(state_of(code), position_ + i + 1);
  }
  code_ = code;
  position_ += size;
}

// One step waits for the one before, so a single walk leaves the processor
// mostly idle. The piece is cut into kStreams parts walked side by side;
// each part but the first starts from the root `longest_` bytes early,
// which is enough to reach the very state one walk would be in, since a
// state never stands for more than the last `longest_` bytes. Lines found
// are counted afterwards, part after part, so each line still sees its
// occurrences in stream order.
template <bool kAllDense>
void DictionaryAutomaton::run_interleaved(const uint8_t* data, size_t size) {
  const size_t part = size / kStreams;
  uint32_t codes[kStreams];
  const uint8_t* starts[kStreams];
  codes[0] = code_;
  starts[0] = data;
  for (unsigned k = 1; k < kStreams; ++k) {
    starts[k] = data + k * part;
    uint32_t code = 0;
    for (const uint8_t* p = starts[k] - longest_; p < starts[k]; ++p) code = step<kAllDense>(code, *p) & ~kReports;
    codes[k] = code;
  }
  for (std::vector<Found>& found : found_) found.clear();
  for (size_t i = 0; i < part; ++i) {
    for (unsigned k = 0; k < kStreams; ++k) {
      const uint32_t cell = step<kAllDense>(codes[k], starts[k][i]);
      codes[k] = cell & ~kReports;
      if (cell & kReports) [[unlikely]] {
        found_[k].push_back(Found{codes[k], static_cast<uint32_t>(starts[k] - data + i)});
      }
    }
  }
  uint32_t code = codes[kStreams - 1];
  for (size_t i = kStreams * part; i < size; ++i) {
    const uint32_t cell = step<kAllDense>(code, data[i]);
    code = cell & ~kReports;
    if (cell & kReports) [[unlikely]] found_[kStreams - 1].push_back(Found{code, static_cast<uint32_t>(i)});
  }
  for (const std::vector<Found>& found : found_) {
    for (const Found& f : found) report(state_of(f.code), position_ + f.at + 1);
  }
  code_ = code;
  position_ += size;
}

void DictionaryAutomaton::feed(const uint8_t* data, size_t size) {
  // Pieces small enough that what the streams find stays in the cache, and
  // large enough that starting three streams early costs little.
  constexpr size_t kPiece = 32 * 1024;
  const bool all_dense = dense_states_ == nodes_.size();
  if (longest_ * kStreams * 16 > kPiece) {
    all_dense ? run<true>(data, size) : run<false>(data, size);
    return;
  }
  while (size > 0) {
    const size_t n = std::min(size, kPiece);
    if (n < kPiece / 2) {
      all_dense ? run<true>(data, n) : run<false>(data, n);
    } else {
      all_dense ? run_interleaved<true>(data, n) : run_interleaved<false>(data, n);
    }
    data += n;
    size -= n;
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
