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
  /// Runs `work` once every line is listed: on the listing's thread, before
  /// wait() returns, or here when the lines are listed already. Not run
  /// when the listing failed. For one piece of work at most.
  void then(std::function<void()> work);
  /// Gives up the work given to then() unless it has begun, and waits for
  /// it to end if it has: what it works on may go after.
  void forget_then();
  /// Waits until every line is listed and the work given to then() is
  /// done; throws what stopped either.
  void wait();

 private:
  void list_lines(DictionaryList& list, const DictionaryOptions& options);

  DictionaryBytes bytes_;
  bool line_byte_[256] = {};
  std::mutex mutex_;
  std::condition_variable listed_;
  bool listed_lines_ = false;  // then_ is taken: later work runs where it is given
  bool listing_failed_ = false;
  bool done_ = false;
  std::function<void()> then_;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace kestrino
