#pragma once
// One run over a folder, driven step by step by its caller (the window or
// the command line), so that the caller can refresh its display between
// entries: start, load the dictionary, search, count each entry, end.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/dictionary/dictionary.h"
#include "engine/count/entry_open.h"
#include "engine/count/counter.h"
#include "engine/count/run_counters.h"
#include "engine/count/text_mode.h"
#include "engine/words/word_tally.h"
#include "platform/directory_search.h"
#include "platform/status.h"

namespace kestrino {

class ScanRun {
 public:
  /// Starts the run: counters at 0, empty lists, the start tick read. The
  /// entries' text is read as `mode` says for the whole run.
  explicit ScanRun(TextMode mode = TextMode::windows_1252);
  ScanRun(const ScanRun&) = delete;
  ScanRun& operator=(const ScanRun&) = delete;
  ~ScanRun();

  TextMode text_mode() const { return mode_; }

  /// Loads the dictionary; on success later entries are matched against it.
  /// Its lines stay byte sequences in both modes.
  /// Throws IoError when the file exists but cannot be read.
  DictionaryStatus load_dictionary(const std::string& path, const std::function<void()>& after_line);

  /// Searches `folder` for `mask`; entries() then lists the names found.
  /// The folder is opened once here and its entries are read relative to
  /// it. A folder that cannot be opened or read gives no entry, and
  /// search_status() says why.
  void search(const std::string& folder, const std::string& mask);
  const std::vector<std::string>& entries() const { return entries_; }
  const std::string& folder() const { return folder_; }
  const Status& search_status() const { return search_status_; }

  /// Counts the entries that `next` opens, in order, on up to `jobs`
  /// counting threads, no more than the work pays for (see jobs_that_pay()
  /// and Counter), with the results of counting them one
  /// after the other: the run's totals, list_mots() and dictionary take
  /// them in, and `counted` receives each entry with its own counters, in
  /// order, on the caller's thread. `control`, when not null,
  /// may pause or stop the count (see Counter::set_control).
  void count_entries(const NextEntry& next, bool words, unsigned jobs, const EntryCounted& counted,
                     const EntryProgress& progress, RunControl* control = nullptr);

  /// The same over the entries of `source`, opened, read and, without a
  /// dictionary, counted on `jobs` threads (kLanesThatPay at most) ahead
  /// of the count in order
  /// (see Counter::run(const EntrySource&, ...)).
  void count_entries(const EntrySource& source, bool words, unsigned jobs, const EntryCounted& counted,
                     const EntryProgress& progress, RunControl* control = nullptr);

  /// The searched folder, open; null when it could not be opened.
  const OpenFolder* searched_folder() const { return open_folder_.get(); }
  /// From now on count_entries() never counts on the caller's thread for
  /// want of threads (see Counter::set_require_worker()).
  void set_require_worker(bool required) { require_worker_ = required; }

  /// Milliseconds since the run started.
  int64_t elapsed_ms() const;

  const RunCounters& counters() const { return counters_; }
  bool dico_loaded() const { return dico_loaded_; }
  const Tlist_Mot& list_mots() const { return list_mots_; }
  /// Hands the word list over whole once the count is over; the run's is left empty.
  Tlist_Mot take_list_mots() { return std::exchange(list_mots_, Tlist_Mot()); }
  /// The dictionary entries with their counts brought up to date.
  const DictionaryList& list_dico();
  /// Hands the dictionary over whole, counts up to date, once the count
  /// and everything that reads the dictionary are over; the run's is left empty.
  DictionaryList take_list_dico() {
    list_dico();
    return std::exchange(list_dico_, DictionaryList());
  }

 private:
  Counter counter_for(bool words, unsigned jobs, RunControl* control);

  TextMode mode_;
  std::chrono::steady_clock::time_point tick_start_;
  RunCounters counters_;
  Tlist_Mot list_mots_;
  DictionaryList list_dico_;
  bool dico_loaded_ = false;
  // Lists a large dictionary's lines while the entries are counted. Gone
  // after matcher_, which watches it, and before list_dico_, which it fills.
  std::unique_ptr<DictionaryListing> listing_;
  std::unique_ptr<DictionaryMatcher> matcher_;
  std::string folder_;
  FolderRef open_folder_;
  Status search_status_;
  std::vector<std::string> entries_;
  bool require_worker_ = false;
};

}  // namespace kestrino
