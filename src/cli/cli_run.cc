#include "cli/cli_run.h"

#include <cstdio>

#include "cli/progress_line.h"
#include "engine/scan_run.h"
#include "output/dictionary_report.h"
#include "output/word_list_file.h"
#include "platform/io_error.h"
#include "platform/processors.h"

namespace kestrino::cli {

namespace {

void report_problem(ProgressLine& progress, const std::string& text) {
  progress.clear();
  std::fputs((text + "\n").c_str(), stderr);
}

void load_dictionary(const CliOptions& options, ScanRun& run, RunResult& result) {
  if (!options.wants_dictionary()) return;
  result.dictionary_named = true;
  if (run.load_dictionary(*options.dict, {}) == DictionaryStatus::loaded) return;
  std::fputs(("le fichier '" + *options.dict + "' n'existe pas!\n").c_str(), stderr);
  result.any_failure = true;
}

void take_entry(EntryResult entry, ProgressLine& progress, RunResult& result) {
  if (!entry.outcome.readable) {
    report_problem(progress, entry.path + ": " + entry.outcome.reason);
    result.any_failure = true;
  }
  result.entries.push_back(std::move(entry));
}

void count_one_by_one(const CliOptions& options, ScanRun& run, ProgressLine& progress,
                      RunResult& result) {
  const BlockProgress on_block = [&progress](uint64_t entry_bytes) { progress.update(entry_bytes); };
  for (const std::string& name : run.entries()) {
    progress.start_entry(name);
    EntryResult entry{name, run.path_of(name), run.count_entry(name, options.cut_words(), on_block)};
    progress.end_entry();
    take_entry(std::move(entry), progress, result);
  }
}

void count_in_parallel(const CliOptions& options, unsigned jobs, ScanRun& run,
                       ProgressLine& progress, RunResult& result) {
  const std::vector<std::string>& names = run.entries();
  size_t shown = names.size();  // the entry the progress line shows, if any
  auto show = [&](size_t i) {
    if (shown == i) return;
    shown = i;
    progress.start_entry(names[i]);
  };
  run.count_entries(
      options.cut_words(), jobs,
      [&](size_t i, const CountedEntry& counted) {
        show(i);
        progress.end_entry();
        take_entry(EntryResult{names[i], run.path_of(names[i]), counted.outcome}, progress, result);
      },
      [&](size_t i, uint64_t entry_bytes) {
        show(i);
        progress.update(entry_bytes);
      });
}

void count_entries(const CliOptions& options, ScanRun& run, ProgressLine& progress,
                   RunResult& result) {
  run.search(options.folder, options.mask);
  const unsigned jobs = options.jobs > 0 ? options.jobs : available_processors();
  if (jobs == 1) {
    count_one_by_one(options, run, progress, result);
  } else {
    count_in_parallel(options, jobs, run, progress, result);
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
      write_word_list_file(*options.save_words, options.folder, options.mask,
                           word_list_rows(run.list_mots()));
    });
  }
  if (options.report && run.dico_loaded()) {
    write_output_file(progress, result, [&] {
      Out_count_dico(*options.report, options.folder, options.mask, *options.dict, run.list_dico());
    });
  }
}

}  // namespace

RunResult run_scan(const CliOptions& options, ProgressLine& progress) {
  RunResult result;
  result.run = std::make_unique<ScanRun>();
  ScanRun& run = *result.run;
  load_dictionary(options, run, result);
  count_entries(options, run, progress, result);
  progress.clear();
  result.elapsed_ms = run.elapsed_ms();
  result.counters = run.counters();
  if (options.cut_words()) result.words = &run.list_mots();
  if (run.dico_loaded()) result.dictionary = &run.list_dico();
  write_output_files(options, run, progress, result);
  return result;
}

}  // namespace kestrino::cli
