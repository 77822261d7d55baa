#pragma once
// Works out which rows of a word tally or a dictionary a list shows, and in
// what order, on a thread of its own: sorting or filtering two million rows
// takes far longer than an event may wait. The event loop asks, and takes
// the answer when it looks again; an answer that a later question made
// stale is dropped. Nothing crosses between the threads but under the
// worker's own lock.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/count/text_mode.h"
#include "output/word_rows.h"

namespace kestrino {

class DictionaryList;
class Tlist_Mot;

/// The rows a list shows: every entry in `order` whose word contains
/// `filter`, compared as words of `mode` compare.
struct RowQuery {
  WordOrder order = WordOrder::first;
  std::string filter;  ///< bytes as the run read its text; empty: no filter
  TextMode mode = TextMode::windows_1252;
};

/// Whether `word` contains `filter` as words of `mode` compare; `filterForm`
/// is compared_form(filter, mode). For the entries of a tally in UTF-8, pass
/// their keys.
bool rowMatches(std::string_view word, std::string_view filterForm, TextMode mode, bool isTallyKey);

class RowOrderWorker {
 public:
  /// The entries to show, in order; nothing: all of them in tally order.
  using Rows = std::optional<std::vector<size_t>>;

  RowOrderWorker();
  RowOrderWorker(const RowOrderWorker&) = delete;
  RowOrderWorker& operator=(const RowOrderWorker&) = delete;
  /// Gives up what is asked and waits for the thread.
  ~RowOrderWorker();

  /// Starts working out the rows of `words`, or else of `lines`, for
  /// `query`, in place of whatever was asked before.
  void ask(std::shared_ptr<const Tlist_Mot> words, std::shared_ptr<const DictionaryList> lines, RowQuery query);
  /// Whatever was asked is no longer wanted.
  void drop();
  /// The answer to the last question, once it is ready: true, and `rows`.
  bool take(Rows& rows);

 private:
  struct Task {
    uint64_t generation;
    std::shared_ptr<const Tlist_Mot> words;
    std::shared_ptr<const DictionaryList> lines;
    RowQuery query;
  };
  void serve();
  Rows rowsFor(const Task& task);
  bool stale(uint64_t generation) const;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Task> pending_;
  std::optional<Rows> answer_;  ///< to the question of generation_
  uint64_t generation_ = 0;
  bool quitting_ = false;
  // The last sorted order, kept for the filters typed over it. Only the
  // worker's thread touches these.
  const void* sortedList_ = nullptr;
  std::shared_ptr<const void> sortedKeep_;
  WordOrder sortedOrder_ = WordOrder::first;
  TextMode sortedMode_ = TextMode::windows_1252;
  Rows sorted_;
  std::thread thread_;
};

}  // namespace kestrino
