/*
 * Carries one run's state between the caller's steps: load_dictionary fills list_dico_ and builds
 * the matcher, search opens the folder and lists its entries, count_entries builds a Counter over
 * the run's shared counters and lists, and list_dico brings the dictionary's counts up to date.
 */
#include "engine/run/scan_run.h"

#include <algorithm>

#include "engine/count/job_limits.h"
#include "engine/count/ordered_open.h"
#include "engine/dictionary/dictionary_listing.h"
#include "platform/directory_search.h"

namespace kestrino {

ScanRun::ScanRun(TextMode mode) : mode_(mode), tick_start_(std::chrono::steady_clock::now()) {}

ScanRun::~ScanRun() = default;

DictionaryStatus ScanRun::load_dictionary(const std::string& path,
                                          const std::function<void()>& after_line) {
  // State from an earlier load is dropped first, so a load that fails leaves no matcher and
  // dico_loaded() false.
  dico_loaded_ = false;
  matcher_.reset();
  listing_.reset();
  DictionaryOptions options;
  options.skip_utf8_bom = mode_ != TextMode::windows_1252;
  options.after_block = after_line;
  const DictionaryStatus status = Lecture_du_dictionnaire(path, list_dico_, after_line, options, &listing_);
  if (status == DictionaryStatus::loaded) {
    dico_loaded_ = true;
    // No matcher is made for a loaded dictionary that is empty and has no listing.
    if (listing_ || !list_dico_.empty()) matcher_ = std::make_unique<DictionaryMatcher>(list_dico_, listing_.get());
  }
  return status;
}

void ScanRun::search(const std::string& folder, const std::string& mask) {
  folder_ = folder;
  entries_.clear();
  open_folder_.reset();
  search_status_ = open_folder(folder, open_folder_);
  // Entries are looked for only in a folder that opened; otherwise search_status_ keeps the open's
  // failure.
  if (search_status_.ok()) search_status_ = find_entries(*open_folder_, folder, mask, entries_);
}

Counter ScanRun::counter_for(bool words, unsigned jobs, RunControl* control) {
  if (matcher_) matcher_->set_lanes(jobs);
  // Without words no word list is passed, and the job count is cut to what jobs_that_pay allows
  // for this work.
  Counter counter(counters_, words ? &list_mots_ : nullptr, matcher_.get(),
                  jobs_that_pay(jobs, words, matcher_ != nullptr));
  counter.set_control(control);
  counter.set_require_worker(require_worker_);
  counter.set_part_jobs(part_jobs_that_pay(jobs, words));
  counter.set_text_mode(mode_);
  return counter;
}

void ScanRun::count_entries(const NextEntry& next, bool words, unsigned jobs,
                            const EntryCounted& counted, const EntryProgress& progress,
                            RunControl* control) {
  counter_for(words, jobs, control).run(next, counted, progress);
}

void ScanRun::count_entries(const EntrySource& source, bool words, unsigned jobs, const EntryCounted& counted,
                            const EntryProgress& progress, RunControl* control) {
  Counter counter = counter_for(words, jobs, control);
  counter.set_lanes(std::min(jobs, kLanesThatPay));
  counter.run(source, counted, progress);
}

int64_t ScanRun::elapsed_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               tick_start_)
      .count();
}

const DictionaryList& ScanRun::list_dico() {
  // The listing is awaited before the matcher syncs, so the counts are settled over a list the
  // listing no longer changes.
  if (listing_) listing_->wait();
  if (matcher_) matcher_->sync_entries();
  return list_dico_;
}

}  // namespace kestrino
