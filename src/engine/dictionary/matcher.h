#pragma once
// The dictionary's matcher: one of the kinds of line_matcher.h, chosen
// for the dictionary at hand by choose_matcher(), the one place that
// chooses. A test or a benchmark may force any kind.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/dictionary/dictionary_list.h"
#include "engine/dictionary/line_matcher.h"

namespace kestrino {

class DictionaryAutomaton;
class DictionaryListing;
class DictionaryRunMatcher;

enum class MatcherKind {
  /// Whichever choose_matcher() gives.
  automatic,
  /// One automaton over every line: a step per scanned byte, in four
  /// streams at once, and a large block walked in parts on several lanes.
  automaton,
  /// The text cut into runs of the bytes that lines hold, each distinct
  /// run looked up in the list's index; long runs go to an automaton.
  runs,
};

/// From this many lines on, an automaton over them all outgrows the
/// caches and takes longer to build than most texts take to scan: the run
/// matcher serves them. On the row "1,000,000 random lines, 64 MB of the
/// corpus" of bench/engine.sh the run took 157 ms with it and 1,278 ms with
/// the automaton alone; the rows of 100 and 1,000 words stay with the
/// automaton, which scans them at 0.45 and 0.27 of ripgrep's time.
inline constexpr size_t kRunMatcherLines = 10000;

/// The least bytes of a part of a block that a lane walks (see
/// DictionaryAutomaton::make_lanes()): a shorter part would walk in one
/// stream instead of four (the automaton's pieces of 32 KiB go in four
/// streams from half a piece on), and a lane would then walk it slower
/// than the first lane walks its own.
inline constexpr size_t kLeastPart = 16 * 1024;

/// The kind that serves the lines of `list`, or of `listing` while it
/// lists them into `list`: the run matcher for very many lines, or for
/// lines still being listed, since it can start on the text before the
/// last line is listed; the automaton otherwise, and wherever the lines
/// hold every byte, which leaves the text no runs.
MatcherKind choose_matcher(const DictionaryList& list, const DictionaryListing* listing);

/// Counts the occurrences of every line of `list_dico` in the stream of
/// scanned bytes (see LineMatcher).
class DictionaryMatcher final : public LineMatcher {
 public:
  /// `list_dico` must outlive the matcher and keep its entries while it
  /// lives; the counts found are added to the entries' counts. When
  /// `listing` is not null, `list_dico` is being listed by it, and the
  /// matcher waits for it where it must. `kind` forces a kind; the run
  /// matcher, forced where lines hold every byte, gives way to the
  /// automaton.
  explicit DictionaryMatcher(DictionaryList& list_dico, DictionaryListing* listing = nullptr,
                             MatcherKind kind = MatcherKind::automatic);
  DictionaryMatcher(const DictionaryMatcher&) = delete;
  DictionaryMatcher& operator=(const DictionaryMatcher&) = delete;
  ~DictionaryMatcher() override;

  /// Chooses and builds the matcher now, rather than on the first bytes.
  void prepare();
  /// The kind that counts; after prepare().
  MatcherKind kind() const { return kind_; }
  /// The threads that may share the matcher's work (1 by default): the
  /// run matcher's lookups in sync_entries(), and the lanes a caller walks
  /// the automaton's parts on (see DictionaryAutomaton::walk_part), each
  /// part of `least_part` bytes at least.
  void set_lanes(unsigned lanes, size_t least_part = kLeastPart);
  unsigned lanes() const { return lanes_; }
  size_t least_part() const { return least_part_; }
  /// The automaton when it counts alone, so that other lanes may walk
  /// parts of what is fed (see DictionaryAutomaton::walk_part); null
  /// otherwise. After prepare().
  DictionaryAutomaton* splittable() const { return runs_ ? nullptr : automaton_.get(); }

  void feed(const uint8_t* data, size_t size) override;
  void sync_entries() override;

 private:
  DictionaryList& list_;
  DictionaryListing* listing_;
  MatcherKind kind_;
  // Made on the first bytes, so that a run whose counting threads start at
  // once does not wait for it.
  LineMatcher* matcher_ = nullptr;  // the kind below that is fed
  std::unique_ptr<DictionaryRunMatcher> runs_;
  // Counts alone, or the runs too long for the run matcher to look up,
  // and the rest of a text that seldom repeats its runs.
  std::unique_ptr<DictionaryAutomaton> automaton_;
  unsigned lanes_ = 1;
  size_t least_part_ = kLeastPart;

  void walk_automaton(const uint8_t* data, size_t size);
};

}  // namespace kestrino
