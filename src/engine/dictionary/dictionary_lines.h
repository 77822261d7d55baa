#pragma once
// What both dictionary automata keep of a line and how a line's finds
// reach its entry, with the searches they share. Lines that end at the
// same state form a chain, longest first: a find of the chain's first line
// is a find of every line in it.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/dictionary/dictionary.h"

namespace kestrino {

struct DictionaryLine {
  static constexpr uint32_t kNone = UINT32_MAX;

  uint64_t last_end;      // stream position just past the last occurrence counted
  int64_t hits;           // occurrences not yet added to the entry's count, for a line that overlaps itself
  uint32_t len;
  uint32_t entry;
  uint32_t next;          // the next line that ends where this one does (shorter), or kNone
  uint32_t next_overlap;  // the next such line that can overlap itself, or kNone
  bool overlaps;          // a prefix of the line is also its suffix
};

/// A find ending at stream position `end` for the chain that begins with
/// line `first`: each line of it that can overlap itself counts it only
/// when it starts at or after the end of that line's last occurrence.
inline void count_overlapping_lines(DictionaryLine* lines, uint32_t first, uint64_t end) {
  for (uint32_t r = lines[first].overlaps ? first : lines[first].next_overlap; r != DictionaryLine::kNone;) {
    DictionaryLine& line = lines[r];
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
inline void settle_line(DictionaryLine* lines, uint64_t* pending, uint32_t r, DictionaryList& list) {
  DictionaryLine& line = lines[r];
  if (line.hits != 0) {
    list.add_count(line.entry, line.hits);
    line.hits = 0;
  }
  const uint64_t reached = pending[r];
  if (reached == 0) return;
  pending[r] = 0;
  if (!line.overlaps) list.add_count(line.entry, static_cast<int64_t>(reached));
  if (line.next != DictionaryLine::kNone) pending[line.next] += reached;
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
/// `nodes + first`, sorted by their label, or DictionaryLine::kNone.
template <class Node>
uint32_t find_child(const Node* nodes, uint32_t first, uint32_t count, uint8_t byte) {
  const Node* begin = nodes + first;
  const Node* end = begin + count;
  if (count <= 8) {
    for (const Node* p = begin; p < end; ++p) {
      if (p->label == byte) return static_cast<uint32_t>(p - nodes);
    }
    return DictionaryLine::kNone;
  }
  const Node* p = std::lower_bound(begin, end, byte, [](const Node& x, uint8_t b) { return x.label < b; });
  return p != end && p->label == byte ? static_cast<uint32_t>(p - nodes) : DictionaryLine::kNone;
}

}  // namespace kestrino
