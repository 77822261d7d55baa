#pragma once
// Counting a dictionary of very many lines without building an automaton
// over all of them. Most dictionaries leave some bytes out of every line
// (spaces, line ends, punctuation), and no occurrence can span such a
// byte: the stream falls into runs of the bytes that lines hold, each
// counted on its own. A text repeats its words, so each distinct short run
// is kept with the number of times it came, and is then looked up once,
// substring by substring, in the dictionary's own index. For a million
// lines that costs far less than an automaton over them would take to
// build; a run too long to pay for its lookups goes to an automaton, and
// so does every byte of a text that seldom repeats its runs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/huge_pages.h"
#include "engine/dictionary/dictionary_list.h"
#include "engine/dictionary/line_matcher.h"
#include "engine/scan/byte_set_mask.h"
#include "engine/scan/mask_cursor.h"

namespace kestrino {

class DictionaryListing;

class DictionaryRunMatcher final : public LineMatcher {
 public:
  /// Runs up to this long are kept and looked up.
  static constexpr size_t kShortRun = 32;
  /// The bytes of distinct runs kept before they are looked up and
  /// forgotten, so that memory stays flat on a text that seldom repeats.
  static constexpr size_t kKeptBytes = size_t{8} << 20;
  /// The most cells of the tables that give the entry of a short line
  /// straight from its bytes, without a lookup in the index.
  static constexpr size_t kDirectCells = size_t{1} << 19;

  /// Walks a long run's bytes through an automaton that counts into the
  /// same entries, its state carried from one call to the next; a run
  /// ends with one byte that no line holds, which brings it back to the
  /// root.
  using LongRunWalker = std::function<void(const uint8_t* data, size_t size)>;

  /// `list` must outlive the matcher and keep its entries while it lives.
  /// `short_run` <= 64. When `listing` is not null, `list` is being listed
  /// by it: runs are tallied at once, and looked up once it is done.
  DictionaryRunMatcher(DictionaryList& list, LongRunWalker long_runs, size_t short_run = kShortRun,
                       size_t kept_bytes = kKeptBytes, size_t direct_cells = kDirectCells,
                       DictionaryListing* listing = nullptr);

  ~DictionaryRunMatcher() override;

  /// Whether some byte is held by no line of `list`, or of `listing` while
  /// it lists them: only then does the stream fall into runs.
  static bool leaves_a_byte_out(const DictionaryList& list, const DictionaryListing* listing);

  /// Whether some byte is held by no line, so that the stream falls into
  /// runs at all; when not, the matcher must not be fed.
  bool splits_stream() const { return barrier_ >= 0; }
  /// The threads that sync_entries() may share its lookups among (1 by
  /// default).
  void set_lanes(unsigned lanes) { lanes_ = lanes; }

  void feed(const uint8_t* data, size_t size) override;
  /// Adds the occurrences in the bytes fed so far to the entries' counts;
  /// a long run's are the automaton's to add.
  void sync_entries() override;

 private:
  // A distinct short run and the times it came. Up to 8 bytes lie in
  // `head` itself, zero-filled; a longer run's lie in kept_ too.
  struct Kept {
    uint64_t head;
    uint32_t times;  // 0: the slot is free
    uint32_t size : 8;
    uint32_t offset : 24;
  };
  // The bytes of distinct runs kept at most: their offsets fit in Kept.
  static constexpr size_t kMostKeptBytes = (size_t{1} << 24) - 64;
  // A run whose substrings are looked up.
  struct Run {
    const uint8_t* bytes;
    uint32_t size;
    int64_t times;
  };
  static constexpr uint32_t kUnknown = UINT32_MAX;
  // A substring of a run that may be a line: its entry, or kUnknown until
  // the index says, or kNone when it is no line.
  struct Candidate {
    uint32_t run;  // in runs
    uint32_t entry;
    uint8_t at;
    uint8_t size;
  };
  // Where a run's substrings from one byte on are read in the tables: the
  // next `cells` Cells of the batch, then the mark, when not null, of the
  // first bytes that the `longer` lengths share.
  struct Probe {
    uint32_t run;
    uint8_t at;
    uint8_t cells;
    const uint64_t* mark;
    uint8_t bit;
    uint64_t longer;  // bit n - 1: a line of n bytes is too long for the table
  };
  struct Cell {
    const uint32_t* at;
    uint8_t size;
  };
  // What one thread's batch of lookups works on.
  struct Lookups {
    bool shared = false;  // another thread adds to the same entries
    std::vector<Run> runs;
    std::vector<Candidate> candidates;  // by run, then by where they start, then by size
    std::vector<uint32_t> pending;      // the candidates left to the index
    std::vector<std::string_view> lines;
    std::vector<uint32_t> hashes;
    std::vector<size_t> entries;
    std::vector<Candidate> finds;  // one run's
    std::vector<Probe> probes;     // those of the runs whose candidates are being added
    std::vector<Cell> cells;
  };

  // The bytes that lines hold, found by masks: where runs begin and end.
  struct LineByte {
    const ByteSet* set;
    SetMask64 mask;
    uint64_t mask64(const uint8_t* p) const { return mask(*set, p); }
    bool is(uint8_t b) const { return set->holds[b]; }
  };
  using RunCursor = MaskCursor<LineByte>;
  // Waits for the list, then makes what looking up needs.
  void make_ready() {
    if (!ready_) get_ready();
  }
  void get_ready();
  void plan_tables(uint64_t lengths, uint64_t lines);
  // Adds entries [from, to) of the list to the tables.
  void add_to_tables(size_t from, size_t to);
  // The mark of the substring that begins at `p`, longer than prefix_.
  // `readable_end`, when not null, is how far the bytes at `p` may be read.
  uint64_t mark_of(const uint8_t* p, const uint8_t* readable_end = nullptr) const;
  void take_runs(RunCursor& cursor, const uint8_t* end, const uint8_t*& p);
  void open_run(const uint8_t* data, size_t size);
  void continue_open_run(const uint8_t* data, size_t size);
  void end_open_run();
  void keep(const uint8_t* data, size_t size, uint64_t head, uint32_t hash);
  // The hash a run is kept under, of the first bytes `head` (see head_of).
  static uint32_t run_hash(const uint8_t* data, size_t size, uint64_t head);
  void make_room(size_t runs);
  void grow_index();
  const uint8_t* bytes_of(const Kept& kept) const;
  void walk_long(const uint8_t* data, size_t size) {
    make_ready();
    long_runs_(data, size);
  }
  void end_long_run();
  // Looks up every run tallied, on `lanes` threads at most, and empties
  // the tally.
  void look_up_kept(unsigned lanes);
  void look_up_slots(Lookups& batch, size_t from, size_t to);
  // Adds the candidates of the runs of the batch from `first` on.
  void add_candidates(Lookups& batch, size_t first);
  // Looks up the candidates of the runs listed, and counts each run's
  // occurrences that end past `from`, `times` over.
  void look_up(Lookups& batch, size_t from);
  void settle_run(Lookups& batch, int64_t times, size_t from);
  void add_finds(Lookups& batch, uint32_t entry, int64_t n);
  // Counts, `times` over, the occurrences in one run that end past `from`.
  void count_once(const uint8_t* bytes, size_t size, int64_t times, size_t from);

  DictionaryList& list_;
  int barrier_ = -1;
  LongRunWalker long_runs_;
  const size_t short_run_;
  const size_t kept_bytes_;
  const size_t direct_cells_;
  DictionaryListing* listing_;
  bool ready_ = false;  // the list is complete, and so are the tables below
  unsigned lanes_ = 1;
  ByteSet line_bytes_;  // the bytes some line holds
  SetMask64 mask64_ = scan_kernels().set_mask64;
  uint64_t lengths_ = 0;  // bit n - 1: some line is n bytes long, n <= short_run_

  // The lines of up to direct_longest_ bytes, by their bytes: each byte a
  // line holds has a code from 0 to alphabet_ - 1, and a line of n bytes
  // lies at direct_base_[n] plus its codes read as a number in that base,
  // as its entry + 1; 0 where no line is.
  uint8_t code_[256] = {};
  uint64_t alphabet_ = 0;
  size_t direct_longest_ = 0;
  size_t direct_base_[65] = {};
  ZeroedArray<uint32_t> direct_;
  // Lines longer than prefix_ bytes leave a mark for their first prefix_
  // bytes: a substring whose first bytes left none starts no such line.
  size_t prefix_ = 0;  // 0: no marks
  unsigned prefix_shift_ = 0;
  ZeroedArray<uint64_t> prefix_marks_;

  // The distinct short runs met since they were last looked up, by open
  // addressing.
  std::vector<Kept, HugePageAllocator<Kept>> kept_runs_;
  size_t kept_count_ = 0;
  uint64_t runs_seen_ = 0;  // runs tallied there, repeats included
  // The text seldom repeats its runs: every byte goes to the automaton.
  bool walk_all_ = false;
  std::string kept_;  // the bytes of those longer than 8, end to end

  // The run the last bytes fed belong to, while it may go on.
  std::string open_;
  size_t open_counted_ = 0;  // its first bytes whose occurrences are counted already
  bool long_ = false;  // the open run is too long to keep: it streams to the automaton

  Lookups batch_;
};

}  // namespace kestrino
