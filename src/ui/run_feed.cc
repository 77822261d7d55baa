#include "ui/run_feed.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/count/entry_open.h"
#include "engine/count/job_limits.h"
#include "engine/count/ordered_open.h"
#include "engine/base/thread_start.h"
#include "output/dictionary_report.h"
#include "platform/directory_search.h"
#include "platform/processors.h"

namespace kestrino {
namespace {

// Thrown out of the dictionary's loading when the run is stopped.
struct Stopped {};

}  // namespace

RunFeed::RunFeed(RunSettings settings, EntryOpener opener)
    : settings_(std::move(settings)), opener_(std::move(opener)), run_(settings_.mode) {
  if (!opener_) opener_ = &open_entry;
}

RunFeed::~RunFeed() {
  control_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void RunFeed::start() {
  thread_ = start_thread([this] { count(); });
}

bool RunFeed::take(std::deque<FeedItem>& items) {
  std::lock_guard lock(mutex_);
  for (FeedItem& item : items_) items.push_back(std::move(item));
  items_.clear();
  return over_;
}

RunFeed::Progress RunFeed::progress() const {
  Progress now;
  {
    std::lock_guard lock(progressMutex_);
    now = progress_;
  }
  now.opened = opened_.load(std::memory_order_relaxed);
  return now;
}

void RunFeed::startAfterwork(std::function<void()> work) {
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(mutex_);
    over_ = false;
  }
  thread_ = start_thread([this, work = std::move(work)] {
    give_way_to_other_threads();
    std::exception_ptr failure;
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    failure_ = failure;
    over_ = true;
  });
}

void RunFeed::startReport(std::string path, std::string folderText, std::string maskText,
                          std::string dictionaryText) {
  startAfterwork([this, path = std::move(path), folder = std::move(folderText), mask = std::move(maskText),
                  dictionary = std::move(dictionaryText)] {
    // A report saved that a crash could still lose is shown all the same,
    // and one given up for a stop is no failure. The window waits for no
    // reader: a FIFO there is refused.
    static_cast<void>(Out_count_dico(path, folder, mask, dictionary, run_.list_dico(), FifoUse::refuse,
                                     [this] { return control_.checkpoint(); }, &inputs_,
                                     settings_.mode != TextMode::windows_1252));
  });
}

void RunFeed::push(FeedItem item) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
}

void RunFeed::count() {
  // The event loop must answer while every processor counts.
  give_way_to_other_threads();
  std::exception_ptr failure;
  try {
    if (!settings_.dictionary.empty()) {
      const auto afterLine = [this] {
        if (!control_.checkpoint()) throw Stopped{};
      };
      if (run_.load_dictionary(settings_.dictionary, afterLine) == DictionaryStatus::missing) {
        // Nothing is counted while the box that says so is open.
        control_.hold();
        push(FeedItem{FeedItem::Kind::dictionaryMissing, {}, {}, {}, true});
        control_.checkpoint();
      }
      if (run_.dico_loaded()) inputs_.add_path(settings_.dictionary, RunInputs::Role::dictionary);
    }
    if (settings_.subFolders) {
      countTree();
    } else {
      countFolder();
    }
  } catch (const Stopped&) {
  } catch (...) {
    failure = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  failure_ = failure;
  over_ = true;
}

// Each entry is opened on any of the lanes that read ahead of the count,
// by `opener_`; what the window keeps of it is taken in its turn, on the
// count's thread (see counted()).
WalkedOpen RunFeed::openingEach(std::function<int(const WalkedEntry&)> folderOf) {
  return [this, folderOf = std::move(folderOf)](const WalkedEntry& walked) {
    OpenedEntry entry = opener_(folderOf(walked), walked.name);
    opened_.fetch_add(1, std::memory_order_relaxed);
    return entry;
  };
}

// The entry at the walk's front is counted: it goes into the run's inputs
// and the window's list, after the folders that failed before it.
void RunFeed::counted(TreeWalk& walk, const CountedEntry& entry) {
  WalkedEntry& walked = walk.front();
  if (walked.opened) inputs_.add_opened(walked.id, RunInputs::Role::entry);
  for (size_t failed = 0; failed < walked.failed_folders.size(); ++failed) pushFolderFailure(takeFailedFolder());
  pushEntry(std::move(walked.below), entry);
  walk.pop();
}

RunFeed::FailedFolder RunFeed::takeFailedFolder() {
  std::lock_guard lock(failedMutex_);
  FailedFolder failed = std::move(failedFolders_.front());
  failedFolders_.pop_front();
  return failed;
}

void RunFeed::pushEntry(std::string name, const CountedEntry& entry) {
  // The box for an unreadable entry holds what comes after it.
  FeedItem item{FeedItem::Kind::entry, std::move(name), entry, {}, false};
  item.held = !entry.outcome.readable && !quiet_.load(std::memory_order_relaxed);
  if (item.held) control_.hold();
  push(std::move(item));
}

void RunFeed::pushFolderFailure(const FailedFolder& failed) {
  FeedItem item{FeedItem::Kind::folderUnreadable, failed.path, {}, std::strerror(failed.status.error_number()),
                false};
  item.held = !quiet_.load(std::memory_order_relaxed);
  if (item.held) control_.hold();
  push(std::move(item));
}

void RunFeed::countFolder() {
  run_.search(settings_.folder, settings_.mask);
  folderStatus_ = run_.search_status();
  const OpenFolder* folder = run_.searched_folder();
  const std::vector<std::string>& names = run_.entries();
  if (folder == nullptr || control_.stop_requested()) return;
  // The search's names, in its order; taken one call at a time.
  size_t next = 0;
  const WalkSteps steps = [&](WalkStep& step) {
    if (next == names.size()) return false;
    step = WalkStep{};
    step.name = step.below = names[next++];
    return true;
  };
  TreeWalk walk(steps, openingEach([folder](const WalkedEntry&) { return folder->fd(); }));
  countWalk(walk);
}

// The tree is walked by the command line's own walk, so that both take the
// same entries in the same order. A sub-folder that fails is told among
// the entries in walk order: with the entry that comes after it, in that
// entry's turn.
void RunFeed::countTree() {
  FolderWalk folderWalk(settings_.folder, settings_.mask, true);
  if (const AheadBounds ahead = ahead_bounds(std::min(settings_.jobs, kLanesThatPay)); ahead.lanes > 1) {
    folderWalk.leave_descriptors_for_others(ahead.descriptors);
  }
  // Taken one call at a time, on any lane.
  bool first = true;
  const WalkSteps steps = [&](WalkStep& step) {
    if (!folderWalk.next(step)) return false;
    const bool top = std::exchange(first, false) && step.path == settings_.folder;
    if (step.status.ok()) return true;
    if (top) {
      folderStatus_ = std::move(step.status);  // read once the count, and its lanes, are over
      return false;
    }
    std::lock_guard lock(failedMutex_);
    failedFolders_.push_back({step.path, step.status});
    return true;
  };
  TreeWalk walk(steps, openingEach([](const WalkedEntry& walked) { return walked.folder->fd(); }));
  countWalk(walk);
  // The last ones noted, whatever a stop left before them untold.
  std::vector<FailedFolder> atEnd;
  {
    std::lock_guard lock(failedMutex_);
    const size_t count = std::min(walk.failed_at_end().size(), failedFolders_.size());
    atEnd.assign(failedFolders_.end() - static_cast<ptrdiff_t>(count), failedFolders_.end());
  }
  for (const FailedFolder& failed : atEnd) pushFolderFailure(failed);
}

void RunFeed::countWalk(TreeWalk& walk) {
  const EntryCounted counted = [&](size_t, const CountedEntry& entry) { this->counted(walk, entry); };
  // The entry counted is the walk's front, whose size the bar shows.
  const EntryProgress progress = [&](size_t index, uint64_t bytes) {
    const uint64_t size = walk.front().size;
    std::lock_guard lock(progressMutex_);
    progress_ = {0, index, size, bytes};
  };
  run_.count_entries(walk.source(), settings_.words, settings_.jobs, counted, progress, &control_);
}

}  // namespace kestrino
