#include "ui/run_feed.h"

#include <cstring>
#include <utility>

#include "engine/count/entry_open.h"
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
  now.opened = opened_.load(std::memory_order_relaxed);
  now.entry = progressEntry_.load(std::memory_order_relaxed);
  now.bytes = progressBytes_.load(std::memory_order_relaxed);
  std::lock_guard lock(const_cast<std::mutex&>(sizesMutex_));
  if (now.entry >= firstSized_ && now.entry - firstSized_ < sizes_.size()) {
    now.size = sizes_[now.entry - firstSized_];
  }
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

// Each entry that `open` opens goes into the run's inputs, and its size
// where the progress bar finds it.
NextEntry RunFeed::openingEach(const std::function<bool(OpenedEntry&)>& open) {
  return [this, open, opened = size_t{0}](OpenedEntry& entry) mutable {
    if (!open(entry)) return false;
    ++opened;
    if (entry.file.is_open()) inputs_.add_open(entry.file.get(), RunInputs::Role::entry);
    std::lock_guard lock(sizesMutex_);
    sizes_.push_back(entry.size);
    opened_.store(opened, std::memory_order_relaxed);
    return true;
  };
}

void RunFeed::pushEntry(std::string name, const CountedEntry& entry) {
  {
    std::lock_guard lock(sizesMutex_);
    sizes_.pop_front();
    ++firstSized_;
  }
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
  size_t next = 0;
  const NextEntry open = openingEach([&](OpenedEntry& entry) {
    if (next == names.size()) return false;
    entry = opener_(folder->fd(), names[next++]);
    return true;
  });
  const EntryCounted counted = [&](size_t index, const CountedEntry& entry) { pushEntry(names[index], entry); };
  run_.count_entries(open, settings_.words, settings_.jobs, counted, progressNote(), &control_);
}

// The tree is walked by the command line's own walk, so that both take the
// same entries in the same order. A sub-folder that fails is told among
// the entries in walk order: with the entry that comes after it, whose
// count arrives on this thread after the walk has gone past it.
void RunFeed::countTree() {
  FolderWalk walk(settings_.folder, settings_.mask, true);
  struct Walked {
    std::vector<FailedFolder> failedFolders;
    FolderRef folder;
    std::string name, below;
  };
  std::mutex walkedMutex;
  std::deque<Walked> walked;
  std::vector<FailedFolder> failedAtEnd;
  bool first = true;
  const NextEntry open = openingEach([&](OpenedEntry& entry) {
    Walked next;
    WalkStep step;
    while (walk.next(step)) {
      const bool top = std::exchange(first, false) && step.path == settings_.folder;
      if (!step.status.ok()) {
        if (top) {
          folderStatus_ = std::move(step.status);
          return false;
        }
        next.failedFolders.push_back({std::move(step.path), std::move(step.status)});
        continue;
      }
      entry = opener_(step.folder->fd(), step.name);
      next.folder = std::move(step.folder);
      next.name = std::move(step.name);
      next.below = std::move(step.below);
      std::lock_guard lock(walkedMutex);
      walked.push_back(std::move(next));
      return true;
    }
    std::lock_guard lock(walkedMutex);
    failedAtEnd = std::move(next.failedFolders);
    return false;
  });
  const EntryCounted counted = [&](size_t, const CountedEntry& entry) {
    Walked done;
    {
      std::lock_guard lock(walkedMutex);
      done = std::move(walked.front());
      walked.pop_front();
    }
    for (const FailedFolder& failed : done.failedFolders) pushFolderFailure(failed);
    pushEntry(std::move(done.below), entry);
  };
  run_.count_entries(open, settings_.words, settings_.jobs, counted, progressNote(), &control_);
  for (const FailedFolder& failed : failedAtEnd) pushFolderFailure(failed);
}

EntryProgress RunFeed::progressNote() {
  return [this](size_t index, uint64_t bytes) {
    progressEntry_.store(index, std::memory_order_relaxed);
    progressBytes_.store(bytes, std::memory_order_relaxed);
  };
}

}  // namespace kestrino
