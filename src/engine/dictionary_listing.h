#pragma once
// Listing a large dictionary's lines on a thread of their own while the
// text is counted. The file is read whole first, so that one that cannot
// be read still ends the run before any entry is read; what matching needs
// at once, the bytes that lines hold, is known as soon as it is read.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/dictionary.h"

namespace kestrino {

class DictionaryListing {
 public:
  /// Files up to this large are read whole, the rest by blocks as they are
  /// listed, so that memory stays flat.
  static constexpr uint64_t kMostBytes = uint64_t{64} << 20;

  /// Starts listing the lines of `bytes`, a dictionary file read whole,
  /// into `list`, which nothing else may touch until wait() returns. Lists
  /// them here when no thread can be started.
  DictionaryListing(DictionaryList& list, DictionaryBytes bytes, const DictionaryOptions& options);
  DictionaryListing(const DictionaryListing&) = delete;
  DictionaryListing& operator=(const DictionaryListing&) = delete;
  /// Waits for the listing to end.
  ~DictionaryListing();

  /// Whether the lines of `bytes`, a dictionary file read whole, may be so
  /// many that listing them apart pays: they can then be matched by their
  /// runs (see DictionaryMatcher).
  static bool worth_it(const DictionaryBytes& bytes);

  /// Whether some line holds byte `b`.
  bool holds(uint8_t b) const { return line_byte_[b]; }
  /// The most lines the file may list: one more than its line ends.
  size_t most_lines() const { return most_lines_; }
  /// Shows `watcher` the entries listed, in order, a range [from, to) at a
  /// time: on the listing's thread, before wait() returns, or here at once
  /// when the listing is over. Not shown when the listing failed. For one
  /// watcher at most.
  void watch(std::function<void(size_t from, size_t to)> watcher);
  /// Shows the watcher nothing more; when this returns, it is not running.
  void forget_watcher();
  /// Waits until every line is listed and shown to the watcher; throws
  /// what stopped the listing.
  void wait();

 private:
  void list_lines(DictionaryList& list, const DictionaryOptions& options);
  // Shows the watcher the entries listed since it last saw them.
  void show_entries(const DictionaryList& list);
  void show_entries_locked(const DictionaryList& list);

  DictionaryBytes bytes_;
  bool line_byte_[256] = {};
  size_t most_lines_ = 0;
  std::mutex mutex_;
  std::condition_variable listed_;
  std::function<void(size_t, size_t)> watcher_;
  size_t shown_ = 0;  // entries the watcher saw
  bool done_ = false;
  size_t listed_entries_ = 0;  // once done
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace kestrino
