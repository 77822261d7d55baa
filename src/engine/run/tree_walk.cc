/*
 * Feeds the entries of a walk to a count: take() pulls steps until one entry comes, attaching any
 * folder failures met on the way, and appends that entry to a mutex-guarded deque. open(index)
 * opens an entry by its position since the start of the walk and records the result on it. The
 * counting caller then reads front() and pop() in the same order, and popped_ turns a position
 * into a place in the deque.
 */
#include "engine/run/tree_walk.h"

#include <fcntl.h>

#include <utility>

#include "engine/count/entry_open.h"
#include "engine/count/ordered_open.h"

namespace kestrino {

// folder_walk_ is declared before steps_, so the pointer the lambda captures is already set when
// steps_ is built.
TreeWalk::TreeWalk(const std::string& folder, const std::string& mask, bool recursive, unsigned jobs)
    : folder_walk_(std::make_unique<FolderWalk>(folder, mask, recursive)),
      steps_([walk = folder_walk_.get()](WalkStep& step) { return walk->next(step); }) {
  if (const AheadBounds ahead = ahead_bounds(jobs); ahead.lanes > 1) {
    folder_walk_->leave_descriptors_for_others(ahead.descriptors);
  }
}

TreeWalk::TreeWalk(WalkSteps steps) : steps_(std::move(steps)) {}

TreeWalk::TreeWalk(WalkSteps steps, WalkedOpen open) : steps_(std::move(steps)), open_(std::move(open)) {}

EntrySource TreeWalk::source() {
  // The index given to the take callback is not used, because take() always appends at the back of
  // the deque.
  return EntrySource{[this](size_t) { return take(); }, [this](size_t index) { return open(index); }};
}

WalkedEntry& TreeWalk::front() {
  std::lock_guard lock(mutex_);
  return waiting_.front();
}

void TreeWalk::pop() {
  std::lock_guard lock(mutex_);
  waiting_.pop_front();
  // Keeps open()'s index - popped_ pointing at the same entry after the front leaves.
  ++popped_;
}

bool TreeWalk::take() {
  WalkedEntry walked;
  WalkStep step;
  // Failed folders pile up on the entry under construction until a real entry arrives; steps_
  // itself is called outside the lock.
  while (steps_(step)) {
    if (!step.status.ok()) {
      walked.failed_folders.push_back(std::move(step.status));
      continue;
    }
    walked.folder = std::move(step.folder);
    walked.name = std::move(step.name);
    walked.path = std::move(step.path);
    walked.below = std::move(step.below);
    walked.regular = step.regular;
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(walked));
    return true;
  }
  std::lock_guard lock(mutex_);
  failed_at_end_ = std::move(walked.failed_folders);
  return false;
}

OpenedEntry TreeWalk::open(size_t index) {
  WalkedEntry* walked;
  {
    std::lock_guard lock(mutex_);
    // For example, with 3 entries popped, index 5 is waiting_[2]. The pointer stays usable outside
    // the lock because pushing at the back, or popping other entries from the front, leaves this
    // element in place.
    walked = &waiting_[index - popped_];
  }
  // The entry stays put until its count is taken, after it is opened.
  OpenedEntry opened = open_                ? open_(*walked)
                       : walked->folder ? open_listed_entry(walked->folder->fd(), walked->name, walked->regular)
                                        : open_entry(AT_FDCWD, walked->path);
  walked->opened = opened.is_open();
  walked->id = opened.id;
  walked->size = opened.size;
  return opened;
}

}  // namespace kestrino
