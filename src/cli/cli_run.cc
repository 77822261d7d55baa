#include "cli/cli_run.h"

#include <cstdio>

#include "cli/progress_line.h"
#include "cli/terminal_text.h"
#include "cli/word_rows.h"
#include "engine/scan_run.h"
#include "platform/directory_search.h"
#include "output/dictionary_report.h"
#include "output/word_list_file.h"
#include "platform/io_error.h"

namespace kestrino::cli {

namespace {

void report_problem(ProgressLine& progress, const std::string& text) {
  progress.clear();
  const std::string line = escaped_for_terminal(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void load_dictionary(const CliOptions& options, ScanRun& run, RunResult& result) {
  if (!options.wants_dictionary()) return;
  result.dictionary_named = true;
  if (run.load_dictionary(*options.dict, {}) == DictionaryStatus::loaded) return;
  const std::string line = escaped_for_terminal("le fichier '" + *options.dict + "' n'existe pas!") + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  result.any_failure = true;
}

void count_entries(const CliOptions& options, ScanRun& run, ProgressLine& progress,
                   RunResult& result) {
  const BlockProgress on_block = [&progress](uint64_t entry_bytes) { progress.update(entry_bytes); };
  FolderWalk walk(options.folder, options.mask, options.recursive);
  WalkStep step;
  while (walk.next(step)) {
    if (!step.status.ok()) {
      report_problem(progress, "kestrino-cli: " + step.status.message());
      result.any_failure = true;
      continue;
    }
    progress.start_entry(step.below);
    EntryResult entry = count_one_entry(run, *step.folder, step.name, std::move(step.path),
                                        options.cut_words(), on_block);
    progress.end_entry();
    if (!entry.outcome.readable) {
      report_problem(progress, entry.path + ": " + entry.outcome.reason);
      result.any_failure = true;
    }
    result.entries.push_back(std::move(entry));
  }
}

// Output files fail on their own: the totals are still printed.
template <typename Write>
void write_output_file(ProgressLine& progress, RunResult& result, Write&& write) {
  try {
    write();
  } catch (const IoError& e) {
    report_problem(progress, std::string("kestrino-cli: ") + e.what());
    result.any_failure = true;
  }
}

void write_output_files(const CliOptions& options, ScanRun& run, ProgressLine& progress,
                        RunResult& result) {
  if (options.save_words) {
    write_output_file(progress, result, [&] {
      write_word_list_file(*options.save_words, options.folder, options.mask, run.list_mots(),
                           result.word_rows ? &*result.word_rows : nullptr);
    });
  }
  if (options.report && run.dico_loaded()) {
    write_output_file(progress, result, [&] {
      Out_count_dico(*options.report, options.folder, options.mask, *options.dict, run.list_dico());
    });
  }
}

}  // namespace

EntryResult count_one_entry(ScanRun& run, const OpenFolder& folder, const std::string& name,
                            std::string path, bool words, const BlockProgress& progress) {
  EntryResult entry{name, std::move(path), {}, {}};
  entry.outcome = run.count_entry_in(folder, name, words, progress, entry.counters);
  return entry;
}

RunResult run_scan(const CliOptions& options, ProgressLine& progress) {
  RunResult result;
  result.run = std::make_unique<ScanRun>();
  ScanRun& run = *result.run;
  load_dictionary(options, run, result);
  count_entries(options, run, progress, result);
  progress.clear();
  result.elapsed_ms = run.elapsed_ms();
  result.counters = run.counters();
  if (options.cut_words()) {
    result.words = &run.list_mots();
    result.word_rows = word_row_order(run.list_mots(), options.sort, options.top);
  }
  if (run.dico_loaded()) result.dictionary = &run.list_dico();
  write_output_files(options, run, progress, result);
  return result;
}

}  // namespace kestrino::cli
