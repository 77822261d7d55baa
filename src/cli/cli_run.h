#pragma once
// One scan run as the command line makes it: dictionary, search, count every
// entry, then the word and dictionary rows, collected for the printers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "engine/count/entry_open.h"
#include "engine/count/run_counters.h"
#include "engine/run/scan_run.h"

namespace kestrino::cli {

class ProgressLine;

struct EntryResult {
  std::string name;      ///< in its folder
  std::string path;      ///< FOLDER, "/", the path below it
  EntryOutcome outcome;
  RunCounters counters;  ///< this entry's own (file_count 1)
  TextMode encoding = TextMode::windows_1252;  ///< how its text was read
};

struct RunResult {
  RunCounters counters;
  int64_t elapsed_ms = 0;
  std::vector<EntryResult> entries;
  bool dictionary_named = false;  // --dict was given a text
  /// The word list; null when words were not cut. Points into `run`.
  const Tlist_Mot* words = nullptr;
  /// Indexes into `words` of the rows to show and save, sorted and cut as
  /// asked; nothing when every row is shown in list order (an empty vector
  /// shows no row).
  std::optional<std::vector<size_t>> word_rows;
  /// `word_rows` as the row writers take it: null for every row in list order.
  const std::vector<size_t>* shown_word_rows() const { return word_rows ? &*word_rows : nullptr; }
  /// The dictionary with its counts; null when none was loaded. Points into `run`.
  const DictionaryList* dictionary = nullptr;
  bool any_failure = false;  // an entry, a folder, the dictionary or an output file failed
  /// Keeps the lists alive without copying them.
  std::unique_ptr<ScanRun> run;
};

/// Runs the scan. Problems with entries or folders and a missing dictionary
/// go to stderr and set any_failure; an unreadable dictionary throws IoError
/// before any entry is read. Writes --save-words and --report files too
/// (their IoError is reported on stderr and sets any_failure).
RunResult run_scan(const CliOptions& options, ProgressLine& progress);

}  // namespace kestrino::cli
