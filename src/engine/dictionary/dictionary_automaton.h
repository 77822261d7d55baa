#pragma once
// An Aho-Corasick automaton over every line of a dictionary: one step per
// scanned byte, whatever the number of lines, and at each byte every line
// that ends there. A line counts an occurrence only when it starts at or
// after the end of that line's previous one, so each line is counted as a
// search from the left counts it, without overlap.
//
// States are numbered breadth first, so the shallow ones, where a text
// spends nearly all its time, come first: they get full rows of resolved
// steps, one column per class of bytes. Deeper states, past a memory budget,
// keep only their own children and step back along their failure links;
// they are laid out depth first, so that a word read down the trie reads
// records that lie together.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/huge_pages.h"
#include "engine/dictionary/line_matcher.h"

namespace kestrino {

class DictionaryList;

class DictionaryAutomaton final : public LineMatcher {
 public:
  /// Full rows for this many cells (4 bytes each) at least, and for
  /// kCellsPerState cells a state past that, up to kMostDenseCells: a large dictionary's
  /// shallow states, where the text keeps returning, then all have rows.
  static constexpr size_t kDefaultDenseCells = size_t{1} << 22;
  static constexpr size_t kCellsPerState = 4;
  static constexpr size_t kMostDenseCells = size_t{1} << 26;
  static constexpr size_t kAutomatic = 0;

  /// `list` must outlive the automaton and keep its entries while it lives.
  /// `dense_cells` bounds the full rows; kAutomatic sizes them as above.
  explicit DictionaryAutomaton(DictionaryList& list, size_t dense_cells = kAutomatic);
  DictionaryAutomaton(const DictionaryAutomaton&) = delete;
  DictionaryAutomaton& operator=(const DictionaryAutomaton&) = delete;

  void feed(const uint8_t* data, size_t size) override;

  /// The most memory the lanes' own counters take beside the automaton's:
  /// a dictionary of millions of states gets fewer lanes, not a copy of
  /// its counters for each.
  static constexpr size_t kLaneCounterBytes = size_t{64} << 20;

  /// What a lane found in its part of the stream (see walk_part()): the
  /// finds of lines that can overlap themselves, which must be counted in
  /// stream order, and the state the part ended in.
  struct LanePart {
    struct Later {
      uint32_t state;
      uint32_t end;  // just past the occurrence, from the part's start
    };
    std::vector<Later> later;
    uint32_t code = 0;
  };
  /// The longest line's length: a walk that starts this many bytes early
  /// from the root is in the very state a walk from the start would be.
  size_t longest() const { return longest_; }
  /// Makes the counters of `lanes` - 1 lanes beside feed()'s, as many as
  /// kLaneCounterBytes holds (one at least), each part at least
  /// `least_part` bytes long. Before any walk_part(), on feed()'s thread.
  void make_lanes(unsigned lanes, size_t least_part);
  /// feed()'s lane and those make_lanes() made.
  unsigned lanes() const { return static_cast<unsigned>(lanes_.size()) + 1; }
  /// How many parts `size` bytes are walked in, one a lane: each holds
  /// least_part bytes and a longest line at least, so each part but the
  /// first starts its walk inside the bytes given.
  unsigned parts_of(size_t size) const;
  /// Where part `part` of `parts` of `size` bytes begins; part `parts`
  /// begins at `size`.
  static size_t part_begin(size_t size, unsigned part, unsigned parts) { return size * part / parts; }
  /// Walks `size` bytes at `data` on lane `lane` (< lanes(); lane 0 is
  /// feed()'s own, on its thread): a part of the stream that follows what
  /// feed() and join_part() took so far, walked from the root at
  /// `data - warm` (warm >= min(longest(), bytes of the stream before
  /// `data`)). Lanes may walk beside each other and beside feed(), each
  /// lane on one thread at a time. `size` < 4 GiB.
  void walk_part(unsigned lane, const uint8_t* data, size_t warm, size_t size, LanePart& part);
  /// Counts `part`, of `size` bytes, as the stream's next: what feed() and
  /// join_part() took so far must end where it begins. On feed()'s thread.
  void join_part(const LanePart& part, size_t size);
  void sync_entries() override;

  size_t states() const { return nodes_.size(); }
  size_t dense_states() const { return dense_states_; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  // The top bit, a flag beside 31 bits of number: in a cell, the state it
  // leads to ends lines; in a state's counter or chain, some line of the
  // chain can overlap itself.
  static constexpr uint32_t kFlag = 0x80000000u;

 public:
  /// What the automaton keeps of a line. Lines that end at the same state
  /// form a chain, longest first: a find of the chain's first line is a
  /// find of every line in it. Lines are ranked like the states that end
  /// them, so the short lines, met most often, lie together, and a line
  /// comes after every line that ends inside it.
  struct Line {
    uint64_t last_end;      // stream position just past the last occurrence counted
    int64_t hits;           // occurrences not yet added to the entry's count, for a line that overlaps itself
    uint32_t len;
    uint32_t entry;
    uint32_t next;          // the next line that ends where this one does (shorter), or kNone
    uint32_t next_overlap;  // the next such line that can overlap itself, or kNone
    bool overlaps;          // a prefix of the line is also its suffix
  };

 private:

  void build_classes();
  void build_trie();
  void link_failures();
  void lay_out_deep_states();
  void split_chain_flags();
  void unreached(uint32_t* hits) const;
  void make_row(uint32_t state);
  uint32_t child(uint32_t state, uint8_t byte) const;
  uint32_t cell_of(uint32_t state) const;
  uint32_t step_sparse(uint32_t state, uint8_t byte) const;
  uint32_t state_of(uint32_t code) const;
  template <bool kAllDense>
  uint32_t step(uint32_t code, uint8_t byte) const;
  struct Found;
  // A walk's own: where it stands and where it counts. The first walk
  // counts the lines that overlap themselves at once; a lane's leaves them
  // in `later`.
  struct Walker {
    uint32_t code;
    uint64_t position;
    uint32_t* hits;  // hits_ or a lane's
    std::vector<Found>* found;  // kStreams lists
    std::vector<LanePart::Later>* later;
  };
  template <bool kAllDense>
  void run(const uint8_t* data, size_t size, Walker& w);
  template <bool kAllDense>
  void run_interleaved(const uint8_t* data, size_t size, Walker& w);
  void walk(const uint8_t* data, size_t size, Walker& w);
  // walk() in slices after each of which `hits` is passed on to `pending`
  // if its counters could otherwise overflow.
  void walk_flushing(const uint8_t* data, size_t size, Walker& w, uint64_t& unflushed,
                     uint64_t* pending);
  void flush_hits(uint32_t* hits, uint64_t* pending);
  void report(uint32_t state, uint64_t end, Walker& w);
  // The lines of the state's chain that can overlap themselves.
  void count_overlapping(uint32_t state, uint64_t end);

  DictionaryList& list_;
  const size_t dense_budget_;

  uint8_t class_[256];
  uint32_t class_count_ = 1;

  // A state of the trie. What a step past a state without a full row
  // reads lies in one record, and its children's records lie together.
  struct Node {
    uint32_t first_child;
    uint32_t fail;
    uint32_t first_line;  // the longest line ending at the state, or kNone
    uint16_t child_count;
    uint8_t label;        // the byte that leads to the state
    uint8_t only_label;   // with one child, the byte that leads to it
  };
  // Breadth first: the children of a state are consecutive and sorted by byte.
  std::vector<Node, HugePageAllocator<Node>> nodes_;
  std::vector<Line, HugePageAllocator<Line>> lines_;
  // Per state, the first line of the chain the state ends, or kNone.
  std::vector<uint32_t, HugePageAllocator<uint32_t>> out_;
  // Per state, the times the text reached it since they were last passed
  // on to pending_, with kFlag when a line of its chain can overlap
  // itself: the one counter a find touches, kept apart from the nodes so
  // that the states the text keeps reaching share few cache lines.
  static constexpr uint32_t kHitsFlushed = 1u << 30;  // bytes walked between passes
  std::vector<uint32_t, HugePageAllocator<uint32_t>> hits_;
  uint64_t unflushed_ = 0;
  // Per line, the times the text reached a state whose chain begins with
  // it and that are not yet passed on to the shorter lines of the chain.
  // A line that cannot overlap itself counts every occurrence, so most
  // lines need no more than this.
  std::vector<uint64_t, HugePageAllocator<uint64_t>> pending_;
  std::vector<uint32_t> level_starts_;  // while building: where each depth's states begin

  // Full rows of the first dense_states_ states. A cell holds the next
  // state's code: its row's offset when it has one, else dense cells plus
  // its number past the dense ones; kFlag added when lines end there.
  struct FreeMemory {
    void operator()(uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint32_t[], FreeMemory> dense_;
  uint32_t dense_states_ = 0;
  uint32_t dense_cells_ = 0;
  // 2^64 / class_count_ rounded up: a code's row by a multiplication, as
  // a division would stall the walk at every line found.
  uint64_t row_divisor_ = 0;

  uint32_t code_ = 0;  // the current state's code
  uint64_t position_ = 0;  // bytes of the stream fed so far
  size_t longest_ = 0;  // the longest line's length

  // Where the streams of run_interleaved found lines ending: the state's
  // code and the offset of the byte in the piece.
  struct Found {
    uint32_t code;
    uint32_t at;
  };
  static constexpr unsigned kStreams = 4;
  std::vector<Found> found_[kStreams];
  // A lane's own tally, added to pending_ when the counts are read.
  struct LaneCounts {
    std::vector<uint32_t> hits;
    std::vector<uint64_t> pending;
    uint64_t unflushed = 0;
    std::vector<Found> found[kStreams];
  };
  std::vector<std::unique_ptr<LaneCounts>> lanes_;  // lane k's at k - 1
  size_t least_part_ = 1;  // set by make_lanes()
};

}  // namespace kestrino
