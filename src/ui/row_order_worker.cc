/*
 * Works out a list's rows on a worker thread. ask() stores one pending Task under a fresh
 * generation, serve() takes it and runs rowsFor() outside the lock, and the result becomes the
 * answer only if no later ask() or drop() changed the generation meanwhile. take() hands that
 * answer over once. The last sort is cached by list address, order and mode, so a filter typed
 * over it only filters again.
 */
#include "ui/row_order_worker.h"

#include "engine/dictionary/dictionary.h"
#include "engine/words/word_tally.h"
#include "platform/ascii_case.h"

namespace kestrino {
namespace {

// How many rows the filter looks at between two looks for a newer question.
constexpr size_t kRowsPerLook = 4096;

// Writes one byte per byte of text, so out ends as long as text and keeps its buffer between
// calls.
void foldAsciiInto(std::string_view text, std::string& out) {
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out[i] = static_cast<char>(ascii_upper(static_cast<unsigned char>(text[i])));
  }
}

}  // namespace

bool rowMatches(std::string_view word, std::string_view filterForm, TextMode mode, bool isTallyKey) {
  // Each thread keeps its own buffer, reused for every row it filters.
  thread_local std::string form;
  // A tally key of the UTF-8 mode is a caseless form already, or ASCII.
  if (mode == TextMode::windows_1252 || isTallyKey) {
    foldAsciiInto(word, form);
  } else {
    form = compared_form(word, mode);
  }
  return form.find(filterForm) != std::string::npos;
}

// thread_ is the last member, so every other member is built before serve() can run.
RowOrderWorker::RowOrderWorker() : thread_([this] { serve(); }) {}

RowOrderWorker::~RowOrderWorker() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    quitting_ = true;
    // Bumping the generation makes a filter in progress see itself stale at its next look and
    // return early, so join() does not wait for a whole pass.
    ++generation_;
    pending_.reset();
  }
  wake_.notify_one();
  thread_.join();
}

void RowOrderWorker::ask(std::shared_ptr<const Tlist_Mot> words, std::shared_ptr<const DictionaryList> lines,
                         RowQuery query) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_ = Task{++generation_, std::move(words), std::move(lines), std::move(query)};
    // An answer to an older question is cleared, so take() can never return it for this one.
    answer_.reset();
  }
  wake_.notify_one();
}

void RowOrderWorker::drop() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++generation_;
  pending_.reset();
  answer_.reset();
}

bool RowOrderWorker::take(Rows& rows) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!answer_) return false;
  rows = std::move(*answer_);
  answer_.reset();
  return true;
}

bool RowOrderWorker::stale(uint64_t generation) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return generation != generation_;
}

void RowOrderWorker::serve() {
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return quitting_ || pending_.has_value(); });
      if (quitting_) return;
      task = std::move(*pending_);
      pending_.reset();
    }
    Rows rows = rowsFor(task);
    const std::lock_guard<std::mutex> lock(mutex_);
    // For example, if task 3 ends after ask() has made the generation 4, its rows are thrown away.
    if (task.generation == generation_) answer_ = std::move(rows);
  }
}

RowOrderWorker::Rows RowOrderWorker::rowsFor(const Task& task) {
  const RowQuery& query = task.query;
  const void* list = task.words ? static_cast<const void*>(task.words.get()) : task.lines.get();
  if (list == nullptr) return std::nullopt;
  if (list != sortedList_ || query.order != sortedOrder_ || query.mode != sortedMode_) {
    sorted_ = task.words ? word_row_order(*task.words, query.order, std::nullopt, query.mode)
                         : word_row_order(*task.lines, query.order, std::nullopt, query.mode);
    sortedList_ = list;
    // Holding the list keeps its address from being reused by another list, which would wrongly
    // match the cache.
    sortedKeep_ = task.words ? std::shared_ptr<const void>(task.words) : std::shared_ptr<const void>(task.lines);
    sortedOrder_ = query.order;
    sortedMode_ = query.mode;
  }
  if (query.filter.empty()) return sorted_;
  const std::string filterForm = compared_form(query.filter, query.mode);
  const size_t entries = task.words ? task.words->size() : task.lines->size();
  // With no sorted order, row k is entry k.
  const size_t rows = sorted_ ? sorted_->size() : entries;
  std::vector<size_t> kept;
  for (size_t k = 0; k < rows; ++k) {
    // The first look happens at k = 0, then at 4096, 8192 and so on. A stale task returns nothing,
    // which serve() discards anyway.
    if (k % kRowsPerLook == 0 && stale(task.generation)) return std::nullopt;
    const size_t i = sorted_ ? (*sorted_)[k] : k;
    const bool match = task.words ? rowMatches(task.words->key(i), filterForm, query.mode, true)
                                  : rowMatches(task.lines->line(i), filterForm, query.mode, false);
    if (match) kept.push_back(i);
  }
  return kept;
}

}  // namespace kestrino
