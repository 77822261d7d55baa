#include "engine/dictionary/dictionary_lazy.h"

#include <algorithm>
#include <string_view>

#include "engine/dictionary/dictionary.h"
#include "platform/io_error.h"

namespace kestrino {
namespace {

// Up to 8 bytes of `line` from `from` on, the first in the lowest byte.
uint64_t bytes_ahead(std::string_view line, size_t from) {
  uint64_t bytes = 0;
  const size_t n = from < line.size() ? std::min<size_t>(8, line.size() - from) : 0;
  for (size_t k = 0; k < n; ++k) bytes |= uint64_t{static_cast<uint8_t>(line[from + k])} << (8 * k);
  return bytes;
}

}  // namespace

LazyDictionaryAutomaton::LazyDictionaryAutomaton(DictionaryList& list, size_t row_cells)
    : list_(list), row_cells_(row_cells) {
  const size_t n = list_.size();
  if (n >= kReports) throw IoError("Dictionary too large");
  // Bytes that no line holds all act alike: they lead back to the root.
  bool used[256] = {};
  for (const char c : list_.all_bytes()) used[static_cast<uint8_t>(c)] = true;
  class_count_ = 1;
  for (int b = 0; b < 256; ++b) class_[b] = used[b] ? static_cast<uint8_t>(class_count_++) : 0;
  if (class_count_ == 257) {  // every byte is used: class 0 stays empty
    for (int b = 0; b < 256; ++b) class_[b] = static_cast<uint8_t>(b);
    class_count_ = 256;
  }
  stride_ = class_count_ + 2;

  order_.resize(n);
  for (size_t e = 0; e < n; ++e) {
    const std::string_view w = list_.word(e);
    order_[e] = Item{static_cast<uint32_t>(e), static_cast<uint32_t>(w.size()), bytes_ahead(w, 0)};
  }
  if (n >= kSparse) throw IoError("Dictionary too large");
  // A state per byte of the lines at most: room for them all (within
  // reason) is set aside once, and only the part the text reaches is ever
  // touched.
  nodes_.reserve(std::min<size_t>(list_.all_bytes().size() + 1, size_t{1} << 24));
  nodes_.push_back(Node{0, static_cast<uint32_t>(n), kUnknown, kNone, 0, kNone, 0, kNone, kNone, 0, 0, 0});
  // Never moved: the walk keeps a pointer to the rows.
  rows_.reserve(std::max<size_t>(row_cells_, 2 * stride_) + stride_);
  rows_.assign(stride_, 0);
  root_code_ = row_of(0);
  code_ = root_code_;
  longest_ = list_.longest();
}

void LazyDictionaryAutomaton::make_node(uint32_t parent, uint8_t label, uint32_t begin, uint32_t end,
                                        uint16_t depth) {
  const uint32_t own = order_[begin].size == depth ? order_[begin].entry : kNone;
  if (nodes_.size() >= kSparse) throw IoError("Dictionary too large");
  nodes_.push_back(Node{begin, end, kUnknown, parent, kUnknown, kUnknown, 0, own, kNone, depth, 0, label});
  ++nodes_[parent].child_count;
}

// The lines below the state, split by their next byte, as a radix sort
// would split them; within each child's share the line that ends there
// comes first.
void LazyDictionaryAutomaton::expand(uint32_t state) {
  uint32_t begin = nodes_[state].begin;
  const uint32_t end = nodes_[state].end;
  const uint16_t depth = nodes_[state].depth;
  if (nodes_[state].own_entry != kNone) ++begin;
  nodes_[state].first_child = static_cast<uint32_t>(nodes_.size());
  if (begin == end) return;
  Item* const first = order_.data() + begin;
  Item* const last = order_.data() + end;
  if (depth > 0 && depth % 8 == 0) {
    for (Item* p = first; p < last; ++p) p->ahead = bytes_ahead(list_.word(p->entry), depth);
  }
  const unsigned shift = 8 * (depth % 8);
  auto byte_at = [shift](const Item& item) { return static_cast<uint8_t>(item.ahead >> shift); };
  if (end - begin <= 24) {
    for (Item* p = first + 1; p < last; ++p) {  // insertion sort by the next byte
      const Item item = *p;
      const uint8_t b = byte_at(item);
      Item* q = p;
      for (; q > first && byte_at(q[-1]) > b; --q) *q = q[-1];
      *q = item;
    }
  } else {
    // In place, each line swapped straight to its share: the first split
    // moves every line of the dictionary, and a copy would double the
    // memory it touches.
    size_t at[256] = {}, share_end[256];
    for (Item* p = first; p < last; ++p) ++at[byte_at(*p)];
    size_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      const size_t count = at[b];
      at[b] = sum;
      sum += count;
      share_end[b] = sum;
    }
    for (int b = 0; b < 256; ++b) {
      while (at[b] < share_end[b]) {
        Item item = first[at[b]];
        uint8_t home = byte_at(item);
        while (home != b) {
          std::swap(item, first[at[home]++]);
          home = byte_at(item);
        }
        first[at[b]++] = item;
      }
    }
  }
  for (uint32_t i = begin; i < end;) {
    const uint8_t b = byte_at(order_[i]);
    uint32_t j = i + 1;
    while (j < end && byte_at(order_[j]) == b) ++j;
    for (uint32_t k = i; k < j; ++k) {
      if (order_[k].size == depth + 1u) {
        std::swap(order_[k], order_[i]);
        break;
      }
    }
    make_node(state, b, i, j, static_cast<uint16_t>(depth + 1));
    i = j;
  }
}

uint32_t LazyDictionaryAutomaton::child(uint32_t state, uint8_t byte) {
  if (nodes_[state].first_child == kUnknown) expand(state);
  const Node& node = nodes_[state];
  return find_child(nodes_.data(), node.first_child, node.child_count, byte);
}

// The longest proper suffix of the state's prefix that is a state too:
// one step from the parent's failure. Both are shallower, so the chain of
// calls is at most as deep as the longest line.
uint32_t LazyDictionaryAutomaton::fail_of(uint32_t state) {
  if (nodes_[state].fail != kUnknown) return nodes_[state].fail;
  const uint32_t parent = nodes_[state].parent;
  const uint32_t fail = parent == 0 ? 0 : step_of(fail_of(parent), nodes_[state].label);
  nodes_[state].fail = fail;
  return fail;
}

// The state after `byte`: a child, else the failure's step, the rows
// already known taken as they stand.
uint32_t LazyDictionaryAutomaton::step_of(uint32_t state, uint8_t byte) {
  for (;;) {
    const uint32_t row = nodes_[state].row;
    if (row != 0) {
      const uint32_t cell = rows_[row + class_[byte]];
      if (cell != 0) return state_of_code(cell & ~kReports);
    }
    const uint32_t w = child(state, byte);
    if (w != kNone) return w;
    if (state == 0) return 0;
    state = fail_of(state);
  }
}

// The state's line, then the lines its failure's chain holds.
uint32_t LazyDictionaryAutomaton::out_of(uint32_t state) {
  if (nodes_[state].out != kUnknown) return nodes_[state].out;
  const uint32_t inherited_out = out_of(fail_of(state));
  const uint32_t entry = nodes_[state].own_entry;
  uint32_t out = inherited_out;
  if (entry != kNone) {
    const uint32_t own = static_cast<uint32_t>(lines_.size());
    const uint32_t inherited = inherited_out == kNone ? kNone : inherited_out & ~kOverlaps;
    Line line{0, 0, nodes_[state].depth, entry, inherited, kNone, overlaps_itself(list_.word(entry), border_)};
    if (inherited != kNone && (inherited_out & kOverlaps)) {
      line.next_overlap = lines_[inherited].overlaps ? inherited : lines_[inherited].next_overlap;
    }
    lines_.push_back(line);
    pending_.push_back(0);
    nodes_[state].own_line = own;
    out = own | (line.overlaps || line.next_overlap != kNone ? kOverlaps : 0);
  }
  nodes_[state].out = out;
  return out;
}

// A row holds the state and its chain, then a cell per class; the code is
// where the cells begin.
uint32_t LazyDictionaryAutomaton::state_of_code(uint32_t code) const {
  return code & kSparse ? code & ~kSparse : rows_[code - 2];
}

uint32_t LazyDictionaryAutomaton::row_of(uint32_t state) {
  if (nodes_[state].row != 0) return nodes_[state].row;
  const uint32_t out = out_of(state);
  const size_t at = rows_.size();
  if (at + stride_ >= kReports) throw IoError("Dictionary too large");
  rows_.resize(at + stride_, 0);
  rows_[at] = state;
  rows_[at + 1] = out;
  const uint32_t code = static_cast<uint32_t>(at + 2);
  nodes_[state].row = code;
  return code;
}

uint32_t LazyDictionaryAutomaton::code_of(uint32_t state) {
  const uint32_t out = out_of(state);
  const uint32_t row = nodes_[state].row != 0 || rows_.size() + stride_ > row_cells_ ? nodes_[state].row : row_of(state);
  return (row != 0 ? row : kSparse | state) | (out != kNone ? kReports : 0);
}

uint32_t LazyDictionaryAutomaton::resolve(uint32_t code, uint8_t byte) {
  const uint32_t cell = code_of(step_of(rows_[code - 2], byte));
  rows_[code + class_[byte]] = cell;
  return cell;
}

uint32_t LazyDictionaryAutomaton::step_sparse(uint32_t state, uint8_t byte) {
  const uint32_t w = child(state, byte);
  if (w != kNone) return code_of(w);
  // The failure is shallower; it has a row more often than not.
  const uint32_t fail = fail_of(state);
  const uint32_t row = nodes_[fail].row;
  if (row != 0) {
    const uint32_t cell = rows_[row + class_[byte]];
    return cell != 0 ? cell : resolve(row, byte);
  }
  return code_of(step_of(fail, byte));
}

void LazyDictionaryAutomaton::count_overlapping(uint32_t out, uint64_t end) {
  count_overlapping_lines(lines_.data(), out & ~kOverlaps, end);
}

inline uint32_t LazyDictionaryAutomaton::step(uint32_t code, uint8_t byte) {
  if (!(code & kSparse)) [[likely]] {
    const uint32_t cell = rows_.data()[code + class_[byte]];
    return cell != 0 ? cell : resolve(code, byte);
  }
  return step_sparse(code & ~kSparse, byte);
}

inline uint32_t LazyDictionaryAutomaton::out_of_code(uint32_t code) const {
  return code & kSparse ? nodes_[code & ~kSparse].out : rows_.data()[code - 1];
}

void LazyDictionaryAutomaton::run(const uint8_t* data, size_t size) {
  uint32_t code = code_;
  for (size_t i = 0; i < size; ++i) {
    const uint32_t cell = step(code, data[i]);
    code = cell & ~kReports;
    if (cell & kReports) [[unlikely]] {
      const uint32_t out = out_of_code(code);
      ++pending_[out & ~kOverlaps];
      if (out & kOverlaps) [[unlikely]] count_overlapping(out, position_ + i + 1);
    }
  }
  code_ = code;
  position_ += size;
}

// As DictionaryAutomaton walks a piece: in kStreams parts side by side,
// each part but the first starting from the root `longest_` bytes early;
// the lines that can overlap themselves are counted afterwards, in stream
// order.
void LazyDictionaryAutomaton::run_interleaved(const uint8_t* data, size_t size) {
  const size_t part = size / kStreams;
  uint32_t codes[kStreams];
  const uint8_t* starts[kStreams];
  codes[0] = code_;
  starts[0] = data;
  for (unsigned k = 1; k < kStreams; ++k) {
    starts[k] = data + k * part;
    uint32_t code = root_code_;
    for (const uint8_t* p = starts[k] - longest_; p < starts[k]; ++p) code = step(code, *p) & ~kReports;
    codes[k] = code;
  }
  for (std::vector<Found>& found : found_) found.clear();
  auto take = [this](unsigned k, uint32_t code, uint32_t at) {
    const uint32_t out = out_of_code(code);
    ++pending_[out & ~kOverlaps];
    if (out & kOverlaps) [[unlikely]] found_[k].push_back(Found{out, at});
  };
  for (size_t i = 0; i < part; ++i) {
    for (unsigned k = 0; k < kStreams; ++k) {
      const uint32_t cell = step(codes[k], starts[k][i]);
      codes[k] = cell & ~kReports;
      if (cell & kReports) [[unlikely]] take(k, codes[k], static_cast<uint32_t>(starts[k] - data + i));
    }
  }
  uint32_t code = codes[kStreams - 1];
  for (size_t i = kStreams * part; i < size; ++i) {
    const uint32_t cell = step(code, data[i]);
    code = cell & ~kReports;
    if (cell & kReports) [[unlikely]] take(kStreams - 1, code, static_cast<uint32_t>(i));
  }
  for (const std::vector<Found>& found : found_) {
    for (const Found& f : found) count_overlapping(f.out, position_ + f.at + 1);
  }
  code_ = code;
  position_ += size;
}

void LazyDictionaryAutomaton::feed(const uint8_t* data, size_t size) {
  // Pieces small enough that what the streams find stays in the cache, and
  // large enough that starting three streams early costs little.
  constexpr size_t kPiece = 32 * 1024;
  if (longest_ * kStreams * 16 > kPiece) return run(data, size);
  while (size > 0) {
    const size_t n = std::min(size, kPiece);
    if (n < kPiece / 2) {
      run(data, n);
    } else {
      run_interleaved(data, n);
    }
    data += n;
    size -= n;
  }
}

// Longest lines first, so that what a line passes on down its chain is
// complete before the shorter line is counted.
void LazyDictionaryAutomaton::sync_entries() {
  std::vector<uint32_t> at(kLongestLine + 2, 0);
  for (const Line& line : lines_) ++at[kLongestLine + 1 - line.len];
  for (size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
  std::vector<uint32_t> longest_first(lines_.size());
  for (uint32_t r = 0; r < lines_.size(); ++r) longest_first[--at[kLongestLine + 1 - lines_[r].len]] = r;
  for (const uint32_t r : longest_first) settle_line(lines_.data(), pending_.data(), r, list_);
}

}  // namespace kestrino
