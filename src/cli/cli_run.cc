#include "cli/cli_run.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "cli/progress_line.h"
#include "cli/terminal_text.h"
#include "engine/count/ordered_open.h"
#include "engine/run/scan_run.h"
#include "output/word_rows.h"
#include "output/dictionary_report.h"
#include "output/word_list_file.h"
#include "platform/directory_search.h"
#include "platform/io_error.h"
#include "platform/processors.h"
#include "platform/run_inputs.h"

namespace kestrino::cli {

namespace {

void print_problem(const std::string& text) {
  const std::string line = escaped_for_terminal(text) + "\n";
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
  report_problem(progress, "kestrino-cli: " + status.message());
  result.any_failure = true;
}

void take_entry(EntryResult entry, ProgressLine& progress, RunResult& result) {
  if (!entry.outcome.readable) {
    report_problem(progress, entry.path + ": " + entry.outcome.reason);
    result.any_failure = true;
  }
  result.entries.push_back(std::move(entry));
}

// An entry the walk gave, waiting for its count, with the folders that
// failed just before it: they are reported in walk order among the entries.
struct WalkedEntry {
  std::vector<Status> failed_folders;
  FolderRef folder;
  std::string name;
  std::string path;
  std::string below;
  bool regular = false;  // listed as a regular file
  // Set where it is opened, read once it is counted.
  bool opened = false;
  FileId id;
};

// The walk runs on the threads that open the entries, one step at a time
// (on the caller's when there is one job); their counts come back in the
// same order on the caller's thread.
class OrderedWalk {
 public:
  /// `lanes`: the threads that open the entries.
  OrderedWalk(const CliOptions& options, unsigned lanes) : walk_(options.folder, options.mask, options.recursive) {
    if (const AheadBounds ahead = ahead_bounds(lanes); ahead.lanes > 1) {
      walk_.leave_descriptors_for_others(ahead.descriptors);
    }
  }

  EntrySource source() {
    return EntrySource{[this](size_t) { return take(); }, [this](size_t index) { return open(index); }};
  }

  /// The entry whose count comes next.
  WalkedEntry& front() {
    std::lock_guard lock(mutex_);
    return waiting_.front();
  }
  void pop() {
    std::lock_guard lock(mutex_);
    waiting_.pop_front();
    ++popped_;
  }
  /// Folders that failed after the last entry; read once the count is over.
  const std::vector<Status>& failed_at_end() const { return failed_at_end_; }

 private:
  bool take() {
    WalkedEntry walked;
    WalkStep step;
    while (walk_.next(step)) {
      if (!step.status.ok()) {
        walked.failed_folders.push_back(std::move(step.status));
        continue;
      }
      walked.folder = std::move(step.folder);
      walked.name = std::move(step.name);
      walked.path = std::move(step.path);
      walked.below = std::move(step.below);
      walked.regular = step.regular;
      std::lock_guard lock(mutex_);
      waiting_.push_back(std::move(walked));
      return true;
    }
    std::lock_guard lock(mutex_);
    failed_at_end_ = std::move(walked.failed_folders);
    return false;
  }

  OpenedEntry open(size_t index) {
    WalkedEntry* walked;
    {
      std::lock_guard lock(mutex_);
      walked = &waiting_[index - popped_];
    }
    // The entry stays put until its count is taken, after it is opened.
    OpenedEntry opened = open_listed_entry(walked->folder->fd(), walked->name, walked->regular);
    walked->opened = opened.is_open();
    walked->id = opened.id;
    return opened;
  }

  FolderWalk walk_;
  std::mutex mutex_;
  std::deque<WalkedEntry> waiting_;  // a deque: its entries stay put while it grows
  size_t popped_ = 0;                // entries counted and gone from waiting_
  std::vector<Status> failed_at_end_;
};

void count_entries(const CliOptions& options, ScanRun& run, ProgressLine& progress, RunResult& result,
                   RunInputs& inputs) {
  const unsigned jobs = options.jobs > 0 ? options.jobs : available_processors();
  OrderedWalk walk(options, jobs);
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

// Output files fail on their own: the totals are still printed. One that
// leads to the dictionary or to an entry of the run is refused. A file
// saved that a crash could still lose is saved: a warning, not a failure.
template <typename Write>
void write_output_file(ProgressLine& progress, RunResult& result, Write&& write) {
  try {
    const Status saved = write();
    if (saved.has_warning()) report_problem(progress, "kestrino-cli: warning: " + saved.message());
  } catch (const IoError& e) {
    report_problem(progress, std::string("kestrino-cli: ") + e.what());
    result.any_failure = true;
  }
}

void write_output_files(const CliOptions& options, ScanRun& run, ProgressLine& progress,
                        RunResult& result, const RunInputs& inputs) {
  if (options.save_words) {
    write_output_file(progress, result, [&] {
      return write_word_list_file(*options.save_words, options.folder, options.mask, run.list_mots(),
                                  result.shown_word_rows(), &inputs);
    });
  }
  if (options.report && run.dico_loaded()) {
    write_output_file(progress, result, [&] {
      return Out_count_dico(*options.report, options.folder, options.mask, *options.dict, run.list_dico(),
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
