#pragma once
// The entries of a folder walk (platform/directory_search.h), flat or
// through its sub-folders, as a run counts them: taken in walk order on the
// threads that open them, handed back in the same order with their folders
// that failed just before them. Both front ends count a walk through it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/count/counter.h"
#include "platform/directory_search.h"
#include "platform/read_only_file.h"
#include "platform/status.h"

namespace kestrino {

/// An entry the walk gave, waiting for its count.
struct WalkedEntry {
  std::vector<Status> failed_folders;  ///< the folders that failed just before it, in walk order
  FolderRef folder;
  std::string name;
  std::string path;
  std::string below;
  bool regular = false;  ///< listed as a regular file
  /// Set where it is opened; read once it is counted.
  bool opened = false;
  FileId id;
  uint64_t size = 0;  ///< its size when opened
};

/// The steps of a walk, one entry or one failure each; false at its end.
using WalkSteps = std::function<bool(WalkStep&)>;
/// Opens an entry the walk gave: on any lane, several at a time.
using WalkedOpen = std::function<OpenedEntry(const WalkedEntry&)>;

class TreeWalk {
 public:
  /// Walks `folder` for `mask` (see FolderWalk) for a count on `jobs`
  /// jobs: the walk then leaves free the descriptors that the entries
  /// taken ahead may hold (see ahead_bounds()).
  TreeWalk(const std::string& folder, const std::string& mask, bool recursive, unsigned jobs);
  /// Counts the entries `steps` gives, such as names read from a list. An
  /// entry given with no folder is opened by its path as it stands.
  explicit TreeWalk(WalkSteps steps);
  /// The same, each entry opened by `open` (a front end's own way, or a
  /// test's).
  TreeWalk(WalkSteps steps, WalkedOpen open);
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  /// The entries, for ScanRun::count_entries(); it must not outlive this.
  EntrySource source();

  /// The entry whose count comes next: called on the counting caller's
  /// thread, from the count's callbacks.
  WalkedEntry& front();
  /// The front entry is counted and done with.
  void pop();
  /// Folders that failed after the last entry; read once the count is over.
  const std::vector<Status>& failed_at_end() const { return failed_at_end_; }

 private:
  bool take();
  OpenedEntry open(size_t index);

  std::unique_ptr<FolderWalk> folder_walk_;  // null when the steps come from elsewhere
  WalkSteps steps_;
  WalkedOpen open_;  // null: open_listed_entry(), or open_entry() by its path
  std::mutex mutex_;
  std::deque<WalkedEntry> waiting_;  // a deque: its entries stay put while it grows
  size_t popped_ = 0;                // entries counted and gone from waiting_
  std::vector<Status> failed_at_end_;
};

}  // namespace kestrino
