#include "ui/row_order_worker.h"

#include <QMetaObject>

#include "engine/dictionary.h"
#include "engine/word_tally.h"
#include "platform/ascii_case.h"

namespace kestrino {
namespace {

// How many rows the filter looks at between two looks for a newer question.
constexpr size_t kRowsPerLook = 4096;

void foldAsciiInto(std::string_view text, std::string& out) {
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out[i] = static_cast<char>(ascii_upper(static_cast<unsigned char>(text[i])));
  }
}

}  // namespace

bool rowMatches(std::string_view word, std::string_view filterForm, TextMode mode, bool isTallyKey) {
  thread_local std::string form;
  // A tally key of the UTF-8 mode is a caseless form already, or ASCII.
  if (mode == TextMode::windows_1252 || isTallyKey) {
    foldAsciiInto(word, form);
  } else {
    form = compared_form(word, mode);
  }
  return form.find(filterForm) != std::string::npos;
}

RowOrderWorker::RowOrderWorker() : thread_([this] { serve(); }) {}

RowOrderWorker::~RowOrderWorker() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    quitting_ = true;
    ++generation_;
    pending_.reset();
  }
  wake_.notify_one();
  thread_.join();
}

void RowOrderWorker::ask(std::shared_ptr<const Tlist_Mot> words, std::shared_ptr<const DictionaryList> lines,
                         RowQuery query, QObject* receiver, Done done) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_ = Task{++generation_, std::move(words), std::move(lines), std::move(query), receiver, std::move(done)};
  }
  wake_.notify_one();
}

void RowOrderWorker::drop() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++generation_;
  pending_.reset();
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
    if (stale(task.generation)) continue;
    const uint64_t generation = task.generation;
    QObject* receiver = task.receiver.data();
    if (receiver == nullptr) continue;
    // Runs on the receiver's thread; checked again there, since a question
    // may come while the answer travels.
    QMetaObject::invokeMethod(
        receiver,
        [this, generation, done = std::move(task.done), rows = std::move(rows)]() mutable {
          if (!stale(generation)) done(std::move(rows));
        },
        Qt::QueuedConnection);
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
    sortedKeep_ = task.words ? std::shared_ptr<const void>(task.words) : std::shared_ptr<const void>(task.lines);
    sortedOrder_ = query.order;
    sortedMode_ = query.mode;
  }
  if (query.filter.empty()) return sorted_;
  const std::string filterForm = compared_form(query.filter, query.mode);
  const size_t entries = task.words ? task.words->size() : task.lines->size();
  const size_t rows = sorted_ ? sorted_->size() : entries;
  std::vector<size_t> kept;
  for (size_t k = 0; k < rows; ++k) {
    if (k % kRowsPerLook == 0 && stale(task.generation)) return std::nullopt;
    const size_t i = sorted_ ? (*sorted_)[k] : k;
    const bool match = task.words ? rowMatches(task.words->key(i), filterForm, query.mode, true)
                                  : rowMatches(task.lines->word(i), filterForm, query.mode, false);
    if (match) kept.push_back(i);
  }
  return kept;
}

}  // namespace kestrino
