#pragma once
// The dictionary: a file of lines to look for, and a matcher that sees the
// very bytes the counter reads, so a line is found wherever its bytes stand,
// inside longer words and across the end of one entry alike.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/huge_pages.h"

namespace kestrino {

enum class DictionaryStatus { loaded, missing };

/// The distinct lines of a dictionary file in the order of their first
/// line, each with its count. Lines are told apart byte for byte: the
/// matcher distinguishes case, so `Le` and `le` are two entries.
class DictionaryList {
 public:
  DictionaryList();
  DictionaryList(const DictionaryList&) = delete;
  DictionaryList& operator=(const DictionaryList&) = delete;
  DictionaryList(DictionaryList&&) noexcept;
  DictionaryList& operator=(DictionaryList&&) noexcept;
  ~DictionaryList();

  /// Adds `line` (non-empty) with the count 0, unless the very same bytes
  /// are listed already. Returns whether it was added.
  bool add_line(std::string_view line);
  /// Adds each of `lines` as add_line() would, in order; the lookups of a
  /// batch overlap, which pays with many lines.
  void add_lines(const std::string_view* lines, size_t n);
  /// Makes room for about this many more lines holding this many bytes.
  void reserve(size_t lines, size_t bytes);

  size_t size() const { return counts_.size(); }
  bool empty() const { return counts_.empty(); }
  /// The line of entry `i` (< size()).
  std::string_view word(size_t i) const {
    return {bytes_.data() + starts_[i], static_cast<size_t>(starts_[i + 1] - starts_[i])};
  }
  /// The length of the longest line.
  size_t longest() const { return longest_; }
  /// Every line's bytes, end to end, in entry order.
  std::string_view all_bytes() const { return {bytes_.data(), bytes_.size()}; }
  int64_t count(size_t i) const { return counts_[i]; }
  void add_count(size_t i, int64_t n) { counts_[i] += n; }

 private:
  void grow_index(size_t slots);
  bool insert(std::string_view line, uint32_t hash);

  // A dictionary may hold millions of lines: large arrays lie on huge pages.
  std::vector<char, HugePageAllocator<char>> bytes_;  // every line, end to end
  std::vector<uint64_t, HugePageAllocator<uint64_t>> starts_;  // where each line begins in bytes_, and one past the last
  std::vector<int64_t, HugePageAllocator<int64_t>> counts_;
  // Open addressing: the line's hash in the high half, so that the index
  // grows and most lookups end without reading a line; entry + 1 in the
  // low half; 0 for an empty slot.
  std::vector<uint64_t, HugePageAllocator<uint64_t>> slots_;
  size_t longest_ = 0;
};

struct DictionaryOptions {
  /// Leaves out a UTF-8 byte-order mark (EF BB BF) at the very start of the
  /// file, which a text in that encoding may begin with but no line means.
  bool skip_utf8_bom = false;
};

/// Reads the dictionary file into `list_dico`. Lines end at LF or CR LF, a
/// lone CR is dropped, Ctrl-Z ends the file, empty lines are skipped and a
/// line identical to an earlier one adds nothing.
/// Returns `missing` when no file of that name exists (a folder counts as
/// missing); throws IoError when the file exists but cannot be read, keeping
/// the entries added before the failure. `after_line` runs after each line.
DictionaryStatus Lecture_du_dictionnaire(const std::string& path, DictionaryList& list_dico,
                                         const std::function<void()>& after_line,
                                         const DictionaryOptions& options = {});

class DictionaryAutomaton;
class LazyDictionaryAutomaton;

/// Counts the occurrences of every line in the stream of scanned bytes, each
/// line on its own and from the left, without overlap: `aa` twice in
/// `aaaa`, `ab` once in `aab`. The stream runs on from one entry of the
/// folder into the next.
class DictionaryMatcher {
 public:
  /// From this many lines on, the automaton is built only as far as the
  /// text leads it.
  static constexpr size_t kLazyLines = 200000;

  /// `list_dico` must outlive the matcher and keep its entries while it
  /// lives; the counts found are added to the entries' counts.
  explicit DictionaryMatcher(DictionaryList& list_dico);
  DictionaryMatcher(const DictionaryMatcher&) = delete;
  DictionaryMatcher& operator=(const DictionaryMatcher&) = delete;
  ~DictionaryMatcher();

  /// Builds the automaton now, rather than on the first bytes.
  void prepare();
  /// The automaton when a second thread may walk part of what is fed (see
  /// DictionaryAutomaton::walk_second); null otherwise. After prepare().
  DictionaryAutomaton* splittable() const { return automaton_.get(); }
  /// The next bytes of the stream, in order, cut anywhere.
  void feed(const uint8_t* data, size_t size);
  /// Adds the occurrences found so far to the entries' counts; call it
  /// before reading them.
  void sync_entries();

 private:
  DictionaryList& list_;
  // Made on the first bytes, so that a run whose counting threads start at
  // once does not wait for it.
  std::unique_ptr<DictionaryAutomaton> automaton_;
  // For a dictionary so large that building it whole would cost more than
  // scanning the text.
  std::unique_ptr<LazyDictionaryAutomaton> lazy_;
};

}  // namespace kestrino
