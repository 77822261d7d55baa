#include "cli/cli_run.h"

#include <cstdio>

#include "cli/name_list.h"
#include "cli/progress_line.h"
#include "cli/terminal_text.h"
#include "engine/run/scan_run.h"
#include "engine/run/tree_walk.h"
#include "output/word_rows.h"
#include "output/dictionary_report.h"
#include "output/word_list_file.h"
#include "platform/directory_search.h"
#include "platform/io_error.h"
#include "platform/processors.h"
#include "platform/run_inputs.h"

namespace kestrino::cli {

namespace {

// Every message begins with the program's name, as wc's and du's do.
void print_problem(const std::string& text) {
  const std::string line = "kestrino-cli: " + escaped_for_terminal(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void report_problem(ProgressLine& progress, const std::string& text) {
  progress.clear();
  print_problem(text);
}

void load_dictionary(const CliOptions& options, ScanRun& run, RunResult& result) {
  if (!options.wants_dictionary()) return;
  result.dictionary_named = true;
  if (run.load_dictionary(*options.dict, {}) == DictionaryStatus::loaded) return;
  print_problem("le fichier '" + *options.dict + "' n'existe pas!");
  result.any_failure = true;
}

void report_folder_failure(ProgressLine& progress, const Status& status, RunResult& result) {
  report_problem(progress, status.message());
  result.any_failure = true;
}

void take_entry(EntryResult entry, ProgressLine& progress, RunResult& result) {
  if (!entry.outcome.readable) {
    report_problem(progress, entry.path + ": " + entry.outcome.reason);
    result.any_failure = true;
  }
  result.entries.push_back(std::move(entry));
}

// The names of --files0-from, read one at a time as the count asks for them.
WalkSteps names_in(const std::string& list_path) {
  auto list = std::make_shared<NameList>(list_path);
  return [list](WalkStep& step) { return list->next(step); };
}

void count_entries(const CliOptions& options, ScanRun& run, ProgressLine& progress, RunResult& result,
                   RunInputs& inputs) {
  const unsigned jobs = options.jobs > 0 ? options.jobs : available_processors();
  TreeWalk walk = options.files0_from ? TreeWalk(names_in(*options.files0_from))
                                      : TreeWalk(options.folder, options.mask, options.recursive, jobs);
  bool shown = false;  // the front entry is on the progress line
  auto show_front = [&] {
    if (!shown) progress.start_entry(walk.front().below);
    shown = true;
  };
  run.count_entries(
      walk.source(), options.cut_words(), jobs,
      [&](size_t, const CountedEntry& counted) {
        WalkedEntry& walked = walk.front();
        for (const Status& failed : walked.failed_folders) report_folder_failure(progress, failed, result);
        // In entry order, by the identity taken when it was opened: a file
        // read ahead whole is closed by now.
        if (walked.opened) inputs.add_opened(walked.id, RunInputs::Role::entry);
        show_front();
        progress.end_entry();
        shown = false;
        take_entry(EntryResult{std::move(walked.name), std::move(walked.path), counted.outcome,
                               counted.counters, counted.encoding},
                   progress, result);
        walk.pop();
      },
      [&](size_t, uint64_t entry_bytes) {
        show_front();
        progress.update(entry_bytes);
      });
  for (const Status& failed : walk.failed_at_end()) report_folder_failure(progress, failed, result);
}

// What the saved word list and the report name as the folder scanned.
const std::string& source_text(const CliOptions& options) {
  return options.files0_from ? *options.files0_from : options.folder;
}

// Output files fail on their own: the totals are still printed. One that
// leads to the dictionary or to an entry of the run is refused. A file
// saved that a crash could still lose is saved: a warning, not a failure.
template <typename Write>
void write_output_file(ProgressLine& progress, RunResult& result, Write&& write) {
  try {
    const Status saved = write();
    if (saved.has_warning()) report_problem(progress, "warning: " + saved.message());
  } catch (const IoError& e) {
    report_problem(progress, e.what());
    result.any_failure = true;
  }
}

void write_output_files(const CliOptions& options, ScanRun& run, ProgressLine& progress,
                        RunResult& result, const RunInputs& inputs) {
  if (options.save_words) {
    write_output_file(progress, result, [&] {
      return write_word_list_file(*options.save_words, source_text(options), options.mask, run.list_mots(),
                                  result.shown_word_rows(), &inputs);
    });
  }
  if (options.report && run.dico_loaded()) {
    write_output_file(progress, result, [&] {
      return Out_count_dico(*options.report, source_text(options), options.mask, *options.dict, run.list_dico(),
                            FifoUse::write, {}, &inputs, options.encoding != TextMode::windows_1252);
    });
  }
}

}  // namespace

RunResult run_scan(const CliOptions& options, ProgressLine& progress) {
  RunResult result;
  result.run = std::make_unique<ScanRun>(options.encoding);
  ScanRun& run = *result.run;
  RunInputs inputs;
  load_dictionary(options, run, result);
  if (run.dico_loaded()) inputs.add_path(*options.dict, RunInputs::Role::dictionary);
  count_entries(options, run, progress, result, inputs);
  progress.clear();
  result.elapsed_ms = run.elapsed_ms();
  result.counters = run.counters();
  if (options.cut_words()) {
    result.words = &run.list_mots();
    result.word_rows = word_row_order(run.list_mots(), options.sort, options.top, options.encoding);
  }
  if (run.dico_loaded()) result.dictionary = &run.list_dico();
  write_output_files(options, run, progress, result, inputs);
  return result;
}

}  // namespace kestrino::cli
