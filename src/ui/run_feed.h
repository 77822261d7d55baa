#pragma once
// The count behind the window's "Run", on threads of its own: the
// dictionary loaded, the folder searched, each entry counted by the engine
// on as many threads as the processors allow. The event loop takes what
// happened, in order, whenever it likes (take()); it never waits for the
// count, and the count never waits for it unless held.

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/count/counter.h"
#include "engine/count/run_control.h"
#include "engine/run/scan_run.h"
#include "engine/run/tree_walk.h"
#include "platform/run_inputs.h"

namespace kestrino {

/// What a run counts, read once when it starts.
struct RunSettings {
  std::string folder;
  std::string mask;
  std::string dictionary;  ///< empty: none
  bool words = false;
  bool subFolders = false;  ///< walk the folder tree as kestrino-cli -r does
  unsigned jobs = 1;
  TextMode mode = TextMode::windows_1252;
};

/// Opens an entry of the searched folder for counting (tests give readers
/// that block).
using EntryOpener = std::function<OpenedEntry(int folderFd, const std::string& name)>;

/// One thing the count did, for the window to show in turn.
struct FeedItem {
  enum class Kind {
    dictionaryMissing,  ///< the dictionary named does not exist; the count is held
    entry,              ///< an entry counted; may be held when it could not be read
    folderUnreadable,   ///< a sub-folder the walk could not open or read; may be held
  };
  Kind kind = Kind::entry;
  std::string name;  ///< an entry's path below the folder; a folder's whole path
  CountedEntry counted;
  std::string reason;  ///< why a folder could not be walked
  bool held = false;   ///< the count waits until the event loop releases it
};

class RunFeed {
 public:
  /// `opener` null: entries are opened as the engine opens them.
  RunFeed(RunSettings settings, EntryOpener opener);
  RunFeed(const RunFeed&) = delete;
  RunFeed& operator=(const RunFeed&) = delete;
  /// Stops the count and waits for its threads.
  ~RunFeed();

  /// Starts the count's thread; throws std::system_error when none can start.
  void start();

  /// Moves what happened since the last call to the end of `items`; true
  /// once the count is over and everything was taken.
  bool take(std::deque<FeedItem>& items);

  /// The count waits between blocks while held (hold/release in pairs); an
  /// item that opens a box holds it once, for the event loop to release.
  void hold() { control_.hold(); }
  void release() { control_.release(); }
  void stop() { control_.request_stop(); }
  /// From now on nothing is held for an entry or a folder that cannot be
  /// read: the person asked to go on without a box.
  void goOnQuietly() { quiet_.store(true, std::memory_order_relaxed); }
  bool stopped() const { return control_.stop_requested(); }

  /// The entry being counted now (its number in entry order), its size and
  /// the bytes of it counted so far.
  struct Progress {
    size_t opened = 0;  ///< entries opened so far
    size_t entry = 0;
    uint64_t size = 0;
    uint64_t bytes = 0;
  };
  Progress progress() const;

  /// Once take() said the count is over: writes the dictionary report to
  /// `path`, naming the folder, mask and dictionary texts given, on a thread
  /// of its own; take() then says when it is over, and failure() what
  /// escaped it. A hold pauses the write between rows; a stop gives it up,
  /// and nothing is saved (an older report stays). Throws
  /// std::system_error when no thread can start.
  void startReport(std::string path, std::string folderText, std::string maskText, std::string dictionaryText);

  /// Once take() said the count is over: what escaped it (null if nothing),
  /// and the run with its word lists (the words of a stopped run as far as
  /// they were counted).
  std::exception_ptr failure() const { return failure_; }
  ScanRun& run() { return run_; }
  const RunSettings& settings() const { return settings_; }
  /// Once take() said the count is over: the dictionary and the entries it
  /// read, which no output of the run may write over.
  const RunInputs& inputs() const { return inputs_; }
  /// Once take() said the count is over: why the folder itself could not
  /// be opened or read, if it could not.
  const Status& folderStatus() const { return folderStatus_; }

 private:
  void count();
  void countFolder();
  void countTree();
  void countWalk(TreeWalk& walk);
  WalkedOpen openingEach(std::function<int(const WalkedEntry&)> folderOf);
  void counted(TreeWalk& walk, const CountedEntry& entry);
  void pushEntry(std::string name, const CountedEntry& entry);
  struct FailedFolder {
    std::string path;
    Status status;
  };
  FailedFolder takeFailedFolder();
  void pushFolderFailure(const FailedFolder& failed);
  void startAfterwork(std::function<void()> work);
  void push(FeedItem item);

  RunSettings settings_;
  EntryOpener opener_;
  ScanRun run_;
  RunInputs inputs_;  ///< written by the count's thread until it is over
  RunControl control_;
  std::atomic<bool> quiet_{false};
  Status folderStatus_;  ///< written by the count's thread until it is over
  std::thread thread_;

  std::mutex mutex_;
  std::deque<FeedItem> items_;
  bool over_ = false;
  std::exception_ptr failure_;

  // The sub-folders that failed, in walk order: written by the lane that
  // walks past them, taken in the turn of the entry after them.
  std::mutex failedMutex_;
  std::deque<FailedFolder> failedFolders_;

  // Written by the count, read by the event loop at any time.
  std::atomic<size_t> opened_{0};  ///< entries opened so far, on any lane
  mutable std::mutex progressMutex_;
  Progress progress_;  ///< the entry counted now, its size and bytes; not `opened`
};

}  // namespace kestrino
