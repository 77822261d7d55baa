#include "engine/dictionary/dictionary_automaton.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/dictionary/dictionary_list.h"
#include "platform/io_error.h"

namespace kestrino {
namespace {

using Line = DictionaryAutomaton::Line;
constexpr uint32_t kNoLine = UINT32_MAX;

/// A find ending at stream position `end` for the chain that begins with
/// line `first`: each line of it that can overlap itself counts it only
/// when it starts at or after the end of that line's last occurrence.
inline void count_overlapping_lines(Line* lines, uint32_t first, uint64_t end) {
  for (uint32_t r = lines[first].overlaps ? first : lines[first].next_overlap; r != kNoLine;) {
    Line& line = lines[r];
    if (end - line.len >= line.last_end) {
      ++line.hits;
      line.last_end = end;
    }
    r = line.next_overlap;
  }
}

/// Adds line `r`'s finds to its entry and passes the chain's finds on to
/// the next line; every line longer than `r` in its chain must be settled
/// first. A line that cannot overlap itself counts every find.
inline void settle_line(Line* lines, uint64_t* pending, uint32_t r, DictionaryList& list) {
  Line& line = lines[r];
  if (line.hits != 0) {
    list.add_count(line.entry, line.hits);
    line.hits = 0;
  }
  const uint64_t reached = pending[r];
  if (reached == 0) return;
  pending[r] = 0;
  if (!line.overlaps) list.add_count(line.entry, static_cast<int64_t>(reached));
  if (line.next != kNoLine) pending[line.next] += reached;
}

/// Whether some prefix of `line`, shorter than it, is also its suffix:
/// only then can two occurrences overlap. `border` is scratch space.
inline bool overlaps_itself(std::string_view line, std::vector<uint32_t>& border) {
  border.assign(line.size(), 0);
  uint32_t k = 0;
  for (size_t i = 1; i < line.size(); ++i) {
    while (k > 0 && line[i] != line[k]) k = border[k - 1];
    if (line[i] == line[k]) ++k;
    border[i] = k;
  }
  return !line.empty() && border.back() > 0;
}

/// The state that `byte` leads to among the `count` children that lie at
/// `nodes + first`, sorted by their label, or kNoLine.
template <class Node>
uint32_t find_child(const Node* nodes, uint32_t first, uint32_t count, uint8_t byte) {
  const Node* begin = nodes + first;
  const Node* end = begin + count;
  if (count <= 8) {
    for (const Node* p = begin; p < end; ++p) {
      if (p->label == byte) return static_cast<uint32_t>(p - nodes);
    }
    return kNoLine;
  }
  const Node* p = std::lower_bound(begin, end, byte, [](const Node& x, uint8_t b) { return x.label < b; });
  return p != end && p->label == byte ? static_cast<uint32_t>(p - nodes) : kNoLine;
}

}  // namespace

DictionaryAutomaton::DictionaryAutomaton(DictionaryList& list, size_t dense_cells)
    : list_(list), dense_budget_(dense_cells) {
  build_classes();
  build_trie();
  link_failures();
  split_chain_flags();
  lay_out_deep_states();
}

// Bytes that no line holds all act alike, so a row has one column per byte
// that some line holds, and one for all the others.
void DictionaryAutomaton::build_classes() {
  bool used[256] = {};
  for (size_t e = 0; e < list_.size(); ++e) {
    for (unsigned char c : list_.line(e)) used[c] = true;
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
  // A line's place and length travel with it, so that sorting reads only
  // the byte it sorts by.
  struct Item {
    const char* bytes;
    uint32_t size;
    uint32_t entry;
    // The bytes from the depth rounded down to 8 on, so that a level
    // seldom reads the line itself.
    uint64_t ahead;
  };
  // Up to 8 bytes of the line from `from` on, the first in the lowest byte.
  auto load_ahead = [](Item& item, size_t from) {
    uint64_t bytes = 0;
    if (from < item.size) {
      const size_t n = std::min<size_t>(8, item.size - from);
      for (size_t k = 0; k < n; ++k) bytes |= uint64_t{static_cast<uint8_t>(item.bytes[from + k])} << (8 * k);
    }
    item.ahead = bytes;
  };
  const size_t n = list_.size();
  size_t total = 1;
  std::vector<Item> order(n), scratch;
  std::vector<bool> overlapping(n);
  std::vector<uint32_t> border;
  for (size_t e = 0; e < n; ++e) {
    const std::string_view w = list_.line(e);
    order[e] = Item{w.data(), static_cast<uint32_t>(w.size()), static_cast<uint32_t>(e), 0};
    load_ahead(order[e], 0);
    // Here the lines are read in the order they lie in memory; once sorted
    // they would each be a miss.
    overlapping[e] = overlaps_itself(w, border);
    total += w.size();
  }
  if (total >= size_t{UINT32_MAX / 2}) throw IoError("Dictionary too large");
  // A state per byte at most: reserved once, only what is used is touched.
  nodes_.reserve(total);
  lines_.reserve(n);
  // Until a state is split, its lines' range in `order` lies in its record:
  // the end in first_child and the beginning in fail, neither yet in use.
  nodes_.assign(1, Node{static_cast<uint32_t>(n), 0, kNone, 0, 0, 0});
  level_starts_.assign(1, 0);

  size_t level_begin = 0, level_end = 1;
  for (size_t depth = 0; level_begin < level_end; ++depth) {
    const unsigned shift = 8 * (depth % 8);
    auto byte_at = [shift](const Item& item) { return static_cast<uint8_t>(item.ahead >> shift); };
    for (size_t v = level_begin; v < level_end; ++v) {
      uint32_t begin = nodes_[v].fail;
      const uint32_t end = nodes_[v].first_child;
      nodes_[v].fail = 0;
      if (depth > 0 && shift == 0) {
        for (uint32_t i = begin; i < end; ++i) load_ahead(order[i], depth);
      }
      // The lines that end here leave the range. The list holds each line
      // once, so one does at most; should two be equal, the first stands
      // for both, rather than the other one going down the trie for ever.
      for (uint32_t i = begin; i < end; ++i) {
        if (order[i].size != depth) continue;
        std::swap(order[i], order[begin]);
        if (nodes_[v].first_line == kNone) {
          nodes_[v].first_line = static_cast<uint32_t>(lines_.size());
          const uint32_t entry = order[begin].entry;
          lines_.push_back(Line{0, 0, static_cast<uint32_t>(depth), entry, kNone, kNone, overlapping[entry]});
          longest_ = std::max(longest_, depth);
        }
        ++begin;
      }
      Item* const first = order.data() + begin;
      Item* const last = order.data() + end;
      if (end - begin <= 24) {
        for (Item* p = first + 1; p < last; ++p) {  // insertion sort by the next byte
          const Item item = *p;
          const uint8_t b = byte_at(item);
          Item* q = p;
          for (; q > first && byte_at(q[-1]) > b; --q) *q = q[-1];
          *q = item;
        }
      } else {
        size_t at[257] = {};
        for (Item* p = first; p < last; ++p) ++at[byte_at(*p) + 1];
        for (int b = 0; b < 256; ++b) at[b + 1] += at[b];
        scratch.resize(end - begin);
        for (Item* p = first; p < last; ++p) scratch[at[byte_at(*p)]++] = *p;
        std::copy(scratch.begin(), scratch.end(), first);
      }
      nodes_[v].first_child = static_cast<uint32_t>(nodes_.size());
      for (uint32_t i = begin; i < end;) {
        const uint8_t b = byte_at(order[i]);
        uint32_t j = i + 1;
        while (j < end && byte_at(order[j]) == b) ++j;
        nodes_.push_back(Node{j, i, kNone, 0, b, 0});
        ++nodes_[v].child_count;
        nodes_[v].only_label = b;
        i = j;
      }
    }
    level_begin = level_end;
    level_end = nodes_.size();
    level_starts_.push_back(static_cast<uint32_t>(level_begin));
  }
}

uint32_t DictionaryAutomaton::child(uint32_t state, uint8_t byte) const {
  const Node& node = nodes_[state];
  // Deep in a trie most states have one child: the state's own record
  // tells whether to look further.
  if (node.child_count == 1) return node.only_label == byte ? node.first_child : kNone;
  return find_child(nodes_.data(), node.first_child, node.child_count, byte);
}

// Level by level, so that a state's failure, shallower, is always known; a
// state that ends no line of its own reports those its failure reports.
// Once a level's children are linked, the level's full rows can be made,
// and the failures of the levels below then take one step in a row
// instead of a search along failure links.
void DictionaryAutomaton::link_failures() {
  const size_t budget = dense_budget_ != kAutomatic
                            ? dense_budget_
                            : std::clamp(kCellsPerState * nodes_.size(), kDefaultDenseCells, kMostDenseCells);
  const size_t fit = std::max<size_t>(1, budget / class_count_);
  dense_states_ = static_cast<uint32_t>(std::min(nodes_.size(), fit));
  dense_cells_ = dense_states_ * class_count_;
  row_divisor_ = UINT64_MAX / class_count_ + 1;
  // Every row is written whole when made: no need to clear the memory first.
  dense_.reset(static_cast<uint32_t*>(allocate_huge(sizeof(uint32_t) * dense_cells_)));
  out_.reserve(nodes_.size());
  out_.push_back(kNone);
  uint32_t rows_made = 0;
  for (size_t level = 0; level + 1 < level_starts_.size(); ++level) {
    for (uint32_t u = level_starts_[level]; u < level_starts_[level + 1]; ++u) {
      const uint32_t end = nodes_[u].first_child + nodes_[u].child_count;
      for (uint32_t v = nodes_[u].first_child; v < end; ++v) {
        const uint8_t byte = nodes_[v].label;
        uint32_t f = 0;
        if (u != 0) {
          f = nodes_[u].fail;
          for (;;) {
            if (f < rows_made) {
              f = state_of(dense_[size_t{f} * class_count_ + class_[byte]] & ~kFlag);
              break;
            }
            const uint32_t w = child(f, byte);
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
        // The failure's chain as out_ holds it, so that the lines it
        // begins with are read only when one of them can overlap itself.
        const uint32_t inherited_out = out_[f];
        const uint32_t inherited = inherited_out == kNone ? kNone : inherited_out & ~kFlag;
        // The states are met in order, breadth first.
        if (node.first_line == kNone) {
          node.first_line = inherited;
          out_.push_back(inherited_out);
        } else {
          Line& line = lines_[node.first_line];
          line.next = inherited;
          if (inherited != kNone && (inherited_out & kFlag)) {
            line.next_overlap = lines_[inherited].overlaps ? inherited : lines_[inherited].next_overlap;
          }
          out_.push_back(node.first_line | (line.overlaps || line.next_overlap != kNone ? kFlag : 0));
        }
      }
    }
    const uint32_t level_end = std::min(level_starts_[level + 1], dense_states_);
    for (; rows_made < level_end; ++rows_made) make_row(rows_made);
  }
  level_starts_.clear();
  level_starts_.shrink_to_fit();
  pending_.assign(lines_.size(), 0);
}

// While linking, out_ carried the overlap flag down the failure links; the
// walk reads it from the state's counter instead.
void DictionaryAutomaton::split_chain_flags() {
  for (uint32_t& out : out_) {
    if (out != kNone) out &= ~kFlag;
  }
  hits_.resize(out_.size());
  unreached(hits_.data());
}

// Every counter at zero, with the flag of the state's chain. Reads only
// what no walk changes.
void DictionaryAutomaton::unreached(uint32_t* hits) const {
  for (size_t s = 0; s < out_.size(); ++s) {
    const uint32_t first = out_[s];
    const bool overlaps = first != kNone && (lines_[first].overlaps || lines_[first].next_overlap != kNone);
    hits[s] = overlaps ? kFlag : 0;
  }
}

// Renumbers the states without rows so that each one's children follow it
// as closely as they can: a state's children still lie together, sorted,
// and the children of its first child come right after them. A line read
// down the trie then mostly steps to the next record, the next counter.
// States with rows keep their numbers: only their rows lead past them.
void DictionaryAutomaton::lay_out_deep_states() {
  const uint32_t n = static_cast<uint32_t>(nodes_.size());
  if (dense_states_ == n) return;
  std::vector<uint32_t> renumbered(n);
  for (uint32_t s = 0; s < dense_states_; ++s) renumbered[s] = s;
  uint32_t next = dense_states_;
  std::vector<uint32_t> waiting;  // states whose children are still to be placed, next last
  auto place_children = [&](uint32_t u) {
    const uint32_t end = nodes_[u].first_child + nodes_[u].child_count;
    const uint32_t begin = std::max(nodes_[u].first_child, dense_states_);
    for (uint32_t c = begin; c < end; ++c) renumbered[c] = next++;
    for (uint32_t c = end; c-- > begin;) waiting.push_back(c);
  };
  for (uint32_t u = 0; u < dense_states_; ++u) {
    if (nodes_[u].child_count == 0) continue;
    place_children(u);
    while (!waiting.empty()) {
      const uint32_t c = waiting.back();
      waiting.pop_back();
      if (nodes_[c].child_count != 0) place_children(c);
    }
  }
  for (uint32_t s = 0; s < n; ++s) {
    Node& node = nodes_[s];
    node.fail = renumbered[node.fail];
    // A state with a row never looks for its children again, and some of
    // them may now lie apart.
    if (node.child_count != 0 && s >= dense_states_) node.first_child = renumbered[node.first_child];
  }
  // In place, cycle by cycle, so that a large dictionary needs no more
  // memory than before.
  std::vector<bool> moved(n);
  for (uint32_t start = dense_states_; start < n; ++start) {
    if (moved[start]) continue;
    Node node = nodes_[start];
    uint32_t out = out_[start], hits = hits_[start];
    for (uint32_t s = start; !moved[s];) {
      moved[s] = true;
      s = renumbered[s];
      std::swap(node, nodes_[s]);
      std::swap(out, out_[s]);
      std::swap(hits, hits_[s]);
    }
  }
  for (uint32_t* cell = dense_.get(); cell < dense_.get() + dense_cells_; ++cell) {
    const uint32_t code = *cell & ~kFlag;
    if (code < dense_cells_) continue;
    const uint32_t state = renumbered[code - dense_cells_ + dense_states_];
    *cell = (*cell & kFlag) | (dense_cells_ + state - dense_states_);
  }
}

uint32_t DictionaryAutomaton::cell_of(uint32_t state) const {
  const uint32_t code =
      state < dense_states_ ? state * class_count_ : dense_cells_ + (state - dense_states_);
  return code | (nodes_[state].first_line != kNone ? kFlag : 0);
}

namespace {

/// The high 64 bits of the 96-bit product `m` * `code`; a 32-bit build,
/// without a 128-bit integer, sums two 32-bit products (no carry is lost:
/// the sum stays below 2^64).
inline uint64_t high_product(uint64_t m, uint32_t code) {
#if defined(__SIZEOF_INT128__)
  return static_cast<uint64_t>((static_cast<unsigned __int128>(m) * code) >> 64);
#else
  return ((m >> 32) * code + (((m & 0xFFFFFFFFu) * code) >> 32)) >> 32;
#endif
}

}  // namespace

uint32_t DictionaryAutomaton::state_of(uint32_t code) const {
  // Exact for every 32-bit code (Lemire, Kaser and Kurz, "Faster
  // remainder by direct computation", 2019).
  if (code < dense_cells_) return static_cast<uint32_t>(high_product(row_divisor_, code));
  return code - dense_cells_ + dense_states_;
}

void DictionaryAutomaton::make_row(uint32_t s) {
  uint32_t* row = dense_.get() + size_t{s} * class_count_;
  if (s == 0) {
    std::fill(row, row + class_count_, cell_of(0));
  } else {
    const uint32_t* failed = dense_.get() + size_t{nodes_[s].fail} * class_count_;
    std::copy(failed, failed + class_count_, row);
  }
  const uint32_t end = nodes_[s].first_child + nodes_[s].child_count;
  for (uint32_t w = nodes_[s].first_child; w < end; ++w) row[class_[nodes_[w].label]] = cell_of(w);
}

uint32_t DictionaryAutomaton::step_sparse(uint32_t state, uint8_t byte) const {
  for (;;) {
    const uint32_t w = child(state, byte);
    if (w != kNone) return cell_of(w);
    state = nodes_[state].fail;
    if (state < dense_states_) return dense_[size_t{state} * class_count_ + class_[byte]];
  }
}

void DictionaryAutomaton::report(uint32_t state, uint64_t end, Walker& w) {
  if (w.hits[state]++ & kFlag) [[unlikely]] {
    if (w.later) {
      w.later->push_back(LanePart::Later{state, static_cast<uint32_t>(end)});
    } else {
      count_overlapping(state, end);
    }
  }
}

void DictionaryAutomaton::count_overlapping(uint32_t state, uint64_t end) {
  count_overlapping_lines(lines_.data(), out_[state], end);
}

template <bool kAllDense>
inline uint32_t DictionaryAutomaton::step(uint32_t code, uint8_t byte) const {
  if (kAllDense || code < dense_cells_) [[likely]] return dense_[code + class_[byte]];
  return step_sparse(code - dense_cells_ + dense_states_, byte);
}

template <bool kAllDense>
void DictionaryAutomaton::run(const uint8_t* data, size_t size, Walker& w) {
  uint32_t code = w.code;
  for (size_t i = 0; i < size; ++i) {
    const uint32_t cell = step<kAllDense>(code, data[i]);
    code = cell & ~kFlag;
    if (cell & kFlag) [[unlikely]] report(state_of(code), w.position + i + 1, w);
  }
  w.code = code;
  w.position += size;
}

// One step waits for the one before, so a single walk leaves the processor
// mostly idle. The piece is cut into kStreams parts walked side by side;
// each part but the first starts from the root `longest_` bytes early,
// which is enough to reach the very state one walk would be in, since a
// state never stands for more than the last `longest_` bytes. Lines found
// are counted afterwards, part after part, so each line still sees its
// occurrences in stream order.
template <bool kAllDense>
void DictionaryAutomaton::run_interleaved(const uint8_t* data, size_t size, Walker& w) {
  const size_t part = size / kStreams;
  uint32_t codes[kStreams];
  const uint8_t* starts[kStreams];
  codes[0] = w.code;
  starts[0] = data;
  std::vector<Found>* const found = w.found;
  for (unsigned k = 1; k < kStreams; ++k) {
    starts[k] = data + k * part;
    uint32_t code = 0;
    for (const uint8_t* p = starts[k] - longest_; p < starts[k]; ++p) code = step<kAllDense>(code, *p) & ~kFlag;
    codes[k] = code;
  }
  for (unsigned k = 0; k < kStreams; ++k) found[k].clear();
  for (size_t i = 0; i < part; ++i) {
    for (unsigned k = 0; k < kStreams; ++k) {
      const uint32_t cell = step<kAllDense>(codes[k], starts[k][i]);
      codes[k] = cell & ~kFlag;
      if (cell & kFlag) [[unlikely]] {
        const uint32_t at = static_cast<uint32_t>(starts[k] - data + i);
        if constexpr (kAllDense) {
          found[k].push_back(Found{codes[k], at});
        } else {
          // A large automaton, whose steps mostly miss the cache: the
          // chain is tallied at once, while the state's lines are still
          // near, and only the lines that overlap themselves wait.
          if (w.hits[state_of(codes[k])]++ & kFlag) found[k].push_back(Found{codes[k] | kFlag, at});
        }
      }
    }
  }
  uint32_t code = codes[kStreams - 1];
  for (size_t i = kStreams * part; i < size; ++i) {
    const uint32_t cell = step<kAllDense>(code, data[i]);
    code = cell & ~kFlag;
    if (cell & kFlag) [[unlikely]] found[kStreams - 1].push_back(Found{code, static_cast<uint32_t>(i)});
  }
  for (unsigned k = 0; k < kStreams; ++k) {
    for (const Found& f : found[k]) {
      const uint32_t state = state_of(f.code & ~kFlag);
      const uint64_t end = w.position + f.at + 1;
      // kFlag marks a find whose chain is tallied already.
      if (!(f.code & kFlag)) {
        report(state, end, w);
      } else if (w.later) {
        w.later->push_back(LanePart::Later{state, static_cast<uint32_t>(end)});
      } else {
        count_overlapping(state, end);
      }
    }
  }
  w.code = code;
  w.position += size;
}

void DictionaryAutomaton::feed(const uint8_t* data, size_t size) {
  Walker w{code_, position_, hits_.data(), found_, nullptr};
  walk_flushing(data, size, w, unflushed_, pending_.data());
  code_ = w.code;
  position_ = w.position;
}

void DictionaryAutomaton::make_lanes(unsigned lanes, size_t least_part) {
  least_part_ = std::max<size_t>(least_part, 1);
  const size_t lane_bytes = sizeof(uint32_t) * out_.size() + sizeof(uint64_t) * lines_.size();
  const size_t most = std::max<size_t>(1, kLaneCounterBytes / std::max<size_t>(lane_bytes, 1));
  const size_t wanted = std::min<size_t>(lanes > 0 ? lanes - 1 : 0, most);
  while (lanes_.size() < wanted) {
    auto counts = std::make_unique<LaneCounts>();
    counts->pending.assign(lines_.size(), 0);
    counts->hits.resize(out_.size());
    unreached(counts->hits.data());
    lanes_.push_back(std::move(counts));
  }
}

unsigned DictionaryAutomaton::parts_of(size_t size) const {
  const size_t fit = size / std::max(least_part_, longest_);
  return static_cast<unsigned>(std::clamp<size_t>(fit, 1, lanes()));
}

void DictionaryAutomaton::walk_part(unsigned lane, const uint8_t* data, size_t warm, size_t size, LanePart& part) {
  uint32_t code = 0;
  const bool all_dense = dense_states_ == nodes_.size();
  for (const uint8_t* p = data - warm; p < data; ++p) {
    code = (all_dense ? step<true>(code, *p) : step<false>(code, *p)) & ~kFlag;
  }
  part.later.clear();
  if (lane == 0) {
    Walker w{code, 0, hits_.data(), found_, &part.later};
    walk_flushing(data, size, w, unflushed_, pending_.data());
    part.code = w.code;
    return;
  }
  LaneCounts& counts = *lanes_[lane - 1];
  Walker w{code, 0, counts.hits.data(), counts.found, &part.later};
  walk_flushing(data, size, w, counts.unflushed, counts.pending.data());
  part.code = w.code;
}

void DictionaryAutomaton::join_part(const LanePart& part, size_t size) {
  for (const LanePart::Later& l : part.later) count_overlapping(l.state, position_ + l.end);
  code_ = part.code;
  position_ += size;
}

void DictionaryAutomaton::walk(const uint8_t* data, size_t size, Walker& w) {
  // Pieces small enough that what the streams find stays in the cache, and
  // large enough that starting three streams early costs little.
  constexpr size_t kPiece = 32 * 1024;
  const bool all_dense = dense_states_ == nodes_.size();
  if (longest_ * kStreams * 16 > kPiece) {
    all_dense ? run<true>(data, size, w) : run<false>(data, size, w);
    return;
  }
  while (size > 0) {
    const size_t n = std::min(size, kPiece);
    if (n < kPiece / 2) {
      all_dense ? run<true>(data, n, w) : run<false>(data, n, w);
    } else {
      all_dense ? run_interleaved<true>(data, n, w) : run_interleaved<false>(data, n, w);
    }
    data += n;
    size -= n;
  }
}

// A state is reached at most once a byte, so its counter cannot overflow
// within kHitsFlushed bytes.
void DictionaryAutomaton::walk_flushing(const uint8_t* data, size_t size, Walker& w, uint64_t& unflushed,
                                        uint64_t* pending) {
  while (size > 0) {
    const size_t n = std::min<size_t>(size, kHitsFlushed);
    if (unflushed + n > kHitsFlushed) {
      flush_hits(w.hits, pending);
      unflushed = 0;
    }
    walk(data, n, w);
    unflushed += n;
    data += n;
    size -= n;
  }
}

void DictionaryAutomaton::flush_hits(uint32_t* hits, uint64_t* pending) {
  for (size_t s = 0; s < out_.size(); ++s) {
    const uint32_t reached = hits[s] & ~kFlag;
    if (reached == 0) continue;
    pending[out_[s]] += reached;
    hits[s] &= kFlag;
  }
}

// Longest lines first, so that what a line passes on down its chain is
// complete before the shorter line is counted.
void DictionaryAutomaton::sync_entries() {
  flush_hits(hits_.data(), pending_.data());
  unflushed_ = 0;
  for (const std::unique_ptr<LaneCounts>& lane : lanes_) {
    flush_hits(lane->hits.data(), lane->pending.data());
    lane->unflushed = 0;
    for (size_t r = 0; r < lines_.size(); ++r) pending_[r] += std::exchange(lane->pending[r], 0);
  }
  for (uint32_t r = static_cast<uint32_t>(lines_.size()); r-- > 0;) {
    settle_line(lines_.data(), pending_.data(), r, list_);
  }
}

}  // namespace kestrino
