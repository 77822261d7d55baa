#pragma once
// The automaton of dictionary_automaton.h, built only as far as the text
// reaches it. A dictionary of a million lines has millions of states, but a
// text visits few of them: a state gets its children, its failure link, its
// chain of lines and its row of steps the first time the text needs them,
// so the cost follows the text, not the dictionary. Counts are the same as
// DictionaryAutomaton's, line by line.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/dictionary/dictionary_lines.h"
#include "engine/base/huge_pages.h"

namespace kestrino {

class DictionaryList;

class LazyDictionaryAutomaton {
 public:
  /// Rows for the states the text reaches first, the shallow ones where it
  /// keeps returning, up to this many cells; the others step along their
  /// children and failure links.
  static constexpr size_t kRowCells = size_t{1} << 23;
  /// Lines longer than this keep the whole automaton: here each state
  /// looks back along its prefix as it is made.
  static constexpr size_t kLongestLine = 256;

  /// `list` must outlive the automaton and keep its entries while it lives;
  /// its lines are at most kLongestLine bytes long.
  /// `row_cells` bounds the rows (4 bytes a cell).
  explicit LazyDictionaryAutomaton(DictionaryList& list, size_t row_cells = kRowCells);
  LazyDictionaryAutomaton(const LazyDictionaryAutomaton&) = delete;
  LazyDictionaryAutomaton& operator=(const LazyDictionaryAutomaton&) = delete;

  /// The next bytes of the stream, in order.
  void feed(const uint8_t* data, size_t size);
  /// Adds the occurrences found since the last call to the entries' counts.
  void sync_entries();

  /// States made so far.
  size_t states() const { return nodes_.size(); }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint32_t kUnknown = UINT32_MAX - 1;
  static constexpr uint32_t kReports = 0x80000000u;  // a cell's flag: the state ends lines
  static constexpr uint32_t kOverlaps = 0x80000000u;  // in a chain: some line of it can overlap itself
  static constexpr uint32_t kSparse = 0x40000000u;    // a code's flag: the state has no row, this is its number

  // A line waiting in the partition: its entry, its length, and up to 8 of
  // its bytes from the depth rounded down to 8 on.
  struct Item {
    uint32_t entry;
    uint32_t size;
    uint64_t ahead;
  };

  struct Node {
    uint32_t begin;        // the lines the state is a prefix of, in order_;
    uint32_t end;          // the one ending here, if any, first
    uint32_t first_child;  // kUnknown until the children are made; they lie together, sorted
    uint32_t parent;
    uint32_t fail;         // kUnknown until needed
    uint32_t out;          // the chain's first line with kOverlaps, kNone, or kUnknown until needed
    uint32_t row;          // the code of its row, 0 until made
    uint32_t own_entry;    // the entry whose line ends here, or kNone
    uint32_t own_line;     // its line record, kNone until needed
    uint16_t depth;
    uint16_t child_count;
    uint8_t label;
  };

  using Line = DictionaryLine;

  void expand(uint32_t state);
  uint32_t child(uint32_t state, uint8_t byte);
  uint32_t fail_of(uint32_t state);
  uint32_t out_of(uint32_t state);
  uint32_t step_of(uint32_t state, uint8_t byte);
  uint32_t row_of(uint32_t state);
  uint32_t resolve(uint32_t code, uint8_t byte);
  uint32_t code_of(uint32_t state);
  uint32_t state_of_code(uint32_t code) const;
  uint32_t step_sparse(uint32_t state, uint8_t byte);
  void make_node(uint32_t parent, uint8_t label, uint32_t begin, uint32_t end, uint16_t depth);
  void count_overlapping(uint32_t out, uint64_t end);
  uint32_t step(uint32_t code, uint8_t byte);
  uint32_t out_of_code(uint32_t code) const;
  void run(const uint8_t* data, size_t size);
  void run_interleaved(const uint8_t* data, size_t size);

  DictionaryList& list_;
  const size_t row_cells_;
  uint8_t class_[256];
  uint32_t class_count_ = 1;
  uint32_t stride_ = 3;  // a row: a cell per class, then the state, then its chain

  std::vector<Item, HugePageAllocator<Item>> order_;
  std::vector<Node, HugePageAllocator<Node>> nodes_;
  std::vector<Line, HugePageAllocator<Line>> lines_;
  std::vector<uint32_t> border_;  // scratch for overlaps_itself()
  std::vector<uint64_t, HugePageAllocator<uint64_t>> pending_;
  // Rows of the states the text reached, each cell 0 until the step is
  // known, then the next state's code with kReports. The first row is
  // never used, so that no code is 0.
  std::vector<uint32_t, HugePageAllocator<uint32_t>> rows_;

  uint32_t root_code_ = 0;
  uint32_t code_ = 0;
  uint64_t position_ = 0;
  size_t longest_ = 0;

  // Where the streams of run_interleaved found lines that can overlap
  // themselves: the chain and the offset of the byte in the piece.
  struct Found {
    uint32_t out;
    uint32_t at;
  };
  static constexpr unsigned kStreams = 4;
  std::vector<Found> found_[kStreams];
};

}  // namespace kestrino
