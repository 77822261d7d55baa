#include "ui/run_feed.h"

#include <utility>

#include "engine/entry_open.h"
#include "engine/row_format.h"
#include "engine/thread_start.h"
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
  now.rows = rows_.load(std::memory_order_relaxed);
  now.rowsMade = rowsMade_.load(std::memory_order_relaxed);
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

// Made here rather than on the event loop, which then takes them whole. A
// stop keeps the rows made so far.
void RunFeed::makeWordRows() {
  const Tlist_Mot& words = run_.list_mots();
  const size_t rows = words.size();
  wordRowBytes_.reserve(word_list_rows_bytes(words));
  wordRowEnds_.reserve(rows);
  rows_.store(rows, std::memory_order_relaxed);
  for (size_t i = 0; i < rows; ++i) {
    append_word_list_row(wordRowBytes_, words, i);
    wordRowEnds_.push_back(wordRowBytes_.size());
    if (i % 4096 == 4095) {
      rowsMade_.store(i + 1, std::memory_order_relaxed);
      if (control_.stop_requested()) break;
    }
  }
  rowsMade_.store(wordRowEnds_.size(), std::memory_order_relaxed);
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
        push(FeedItem{FeedItem::Kind::dictionaryMissing, {}, {}});
        control_.checkpoint();
      }
    }
    run_.search(settings_.folder, settings_.mask);
    const OpenFolder* folder = run_.searched_folder();
    const std::vector<std::string>& names = run_.entries();
    if (folder != nullptr && !control_.stop_requested()) {
      size_t opened = 0;
      const NextEntry next = [&](OpenedEntry& entry) {
        if (opened == names.size()) return false;
        entry = opener_(folder->fd(), names[opened++]);
        std::lock_guard lock(sizesMutex_);
        sizes_.push_back(entry.size);
        opened_.store(opened, std::memory_order_relaxed);
        return true;
      };
      const EntryCounted counted = [&](size_t index, const CountedEntry& entry) {
        {
          std::lock_guard lock(sizesMutex_);
          sizes_.pop_front();
          ++firstSized_;
        }
        // The box for an unreadable entry holds what comes after it.
        if (!entry.outcome.readable) control_.hold();
        push(FeedItem{FeedItem::Kind::entry, names[index], entry});
      };
      const EntryProgress progress = [this](size_t index, uint64_t bytes) {
        progressEntry_.store(index, std::memory_order_relaxed);
        progressBytes_.store(bytes, std::memory_order_relaxed);
      };
      run_.count_entries(next, settings_.words, settings_.jobs, counted, progress, &control_);
    }
    if (settings_.words) makeWordRows();
  } catch (const Stopped&) {
  } catch (...) {
    failure = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  failure_ = failure;
  over_ = true;
}

}  // namespace kestrino
