#pragma once
// One run over a folder, driven step by step by its caller (the window or
// the command line), so that the caller can refresh its display between
// entries: start, load the dictionary, search, count each entry, end.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dictionary.h"
#include "engine/file_counter.h"
#include "engine/run_counters.h"
#include "engine/word_tally.h"

namespace kestrino {

class ScanRun {
 public:
  /// Starts the run: counters at 0, empty lists, the start tick read.
  ScanRun();
  ScanRun(const ScanRun&) = delete;
  ScanRun& operator=(const ScanRun&) = delete;
  ~ScanRun();

  /// Loads the dictionary; on success later entries are matched against it.
  /// Throws IoError when the file exists but cannot be read.
  DictionaryStatus load_dictionary(const std::string& path, const std::function<void()>& after_line);

  /// Searches `folder` for `mask`; entries() then lists the names found.
  void search(const std::string& folder, const std::string& mask);
  const std::vector<std::string>& entries() const { return entries_; }
  const std::string& folder() const { return folder_; }

  /// Path of an entry: the searched folder, "/", the name, as they stand.
  std::string path_of(const std::string& name) const { return folder_ + "/" + name; }

  /// Counts one entry of the searched folder and adds 1 to file_count.
  /// `words`: whether words are cut for this entry.
  EntryOutcome count_entry(const std::string& name, bool words, const BlockProgress& progress);

  /// Milliseconds since the run started.
  int64_t elapsed_ms() const;

  const RunCounters& counters() const { return counters_; }
  bool dico_loaded() const { return dico_loaded_; }
  const Tlist_Mot& list_mots() const { return list_mots_; }
  /// The dictionary entries with their counts brought up to date.
  const Tlist_Mot& list_dico();

 private:
  std::chrono::steady_clock::time_point tick_start_;
  RunCounters counters_;
  Tlist_Mot list_mots_;
  Tlist_Mot list_dico_;
  bool dico_loaded_ = false;
  std::unique_ptr<DictionaryMatcher> matcher_;
  std::string folder_;
  std::vector<std::string> entries_;
};

/// Groups of three digits separated by "." for values of 1000 and more;
/// smaller values, negative ones included, in plain decimal.
std::string Format_thousands(int64_t value);

/// The elapsed-time text: plain decimal and " ms".
std::string elapsed_text(int64_t ms);

/// A word list row: the word as first met, " (", its count, ")".
std::string word_list_row(const T_Un_Mot& entry);

/// Appends the row of entry `i` of `list` to `out`.
void append_word_list_row(std::string& out, const Tlist_Mot& list, size_t i);

/// The rows of every entry of `list`, in list order.
std::vector<std::string> word_list_rows(const Tlist_Mot& list);

}  // namespace kestrino
