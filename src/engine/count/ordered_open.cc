#include "engine/count/ordered_open.h"

#include <algorithm>
#include <utility>

#include "engine/base/thread_start.h"
#include "engine/count/entry_read.h"

namespace kestrino {
namespace {

// Entries taken ahead of the counter. A lane that the system puts aside
// for a moment holds back every entry after its own; so many let the
// others go on meanwhile. On the tree row (20,000 files, 15 lanes), with
// 64 the counter waited for an entry 110 ms of a 150 ms run; with 1,024
// (and 16 taken at once) the run takes 95 ms.
constexpr size_t kMostAhead = 1024;
// With fewer entries ahead than this, the lanes would wait on each other.
constexpr size_t kLeastAhead = 32;
// Entries a lane takes at once, and how few taken and not yet opened make
// a lane take more: taking one at a time, the lanes wait for each other's
// turn more than they open files, and a lane that lists a folder while
// taking must leave the others enough to open meanwhile. Tree row, -r
// (20,000 small files in 100 folders, 15 processors, median of 11): at
// load 13, 88 ms taking 16 when fewer than 64 are left, 73 taking 64
// below 128, 82 taking 32 below 256; at load 27, 152 to 196 ms with the
// lanes taking 16 in turn, each then opening its own, against 123 to 131
// taking 64 below 128 for all (-r --words: 413 to 420 against 315 to 349).
constexpr size_t kTakenAtOnce = 64;
constexpr size_t kTakenAhead = 128;
// Bounds on what entries ahead hold, whatever their number: files left open
// (a file read ahead whole is closed at once) and bytes read.
constexpr size_t kMostOpenAhead = 64;
constexpr size_t kMostBytesAhead = 8 * 1024 * 1024;

size_t held_open(const OpenedEntry& entry) { return entry.file.is_open() ? 1 : 0; }
size_t held_bytes(const OpenedEntry& entry) {
  return (entry.ahead ? entry.ahead->size : 0) + entry.counted_bytes;
}

}  // namespace

AheadBounds ahead_bounds(unsigned lanes) {
  if (lanes <= 1) return {};
  const size_t entries = std::min(kMostAhead, free_file_descriptors() / 4);
  if (entries < kLeastAhead) return {};
  return {lanes, entries, 2 * entries};
}

OrderedOpen::OrderedOpen(unsigned lanes, Take take, Open open, ReadAheadOptions ahead)
    : bounds_(ahead_bounds(lanes)),
      lanes_(bounds_.lanes),
      take_(std::move(take)),
      open_(std::move(open)),
      ahead_(ahead),
      slots_(bounds_.entries) {}

OrderedOpen::~OrderedOpen() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  room_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void OrderedOpen::start_lanes() {
  started_ = true;
  if (lanes_ == 1) return;
  try {
    for (unsigned i = 0; i < lanes_; ++i) threads_.push_back(start_thread([this] { lane(); }));
  } catch (const ThreadStartError&) {
    // The lanes that started do the same work; with none, next() does it.
  }
}

bool OrderedOpen::next(OpenedEntry& entry) {
  if (!started_) start_lanes();
  if (threads_.empty()) {
    if (taken_all_) return false;
    if (!take_(next_inline_)) {
      taken_all_ = true;  // never asked again
      return false;
    }
    entry = open_(next_inline_++);
    return true;
  }
  std::unique_lock lock(mutex_);
  const auto ready = [this] { return slot(handed_).ready || (taken_all_ && handed_ == next_take_); };
  if (!ready()) {
    waiting_for_entry_ = true;
    ready_.wait(lock, ready);
    waiting_for_entry_ = false;
  }
  Slot& taken = slot(handed_);
  if (!taken.ready) {
    if (take_failure_) std::rethrow_exception(std::exchange(take_failure_, nullptr));
    return false;
  }
  open_ahead_ -= held_open(taken.entry);
  bytes_ahead_ -= held_bytes(taken.entry);
  entry = std::move(taken.entry);
  taken.entry = OpenedEntry{};
  taken.ready = false;
  const std::exception_ptr failure = std::exchange(taken.failure, nullptr);
  ++handed_;
  // Waking costs a call to the system: only when a lane waits and may
  // take; it wakes the others once it has taken.
  const bool wake = waiting_for_room_ > 0 && !taking_ && room_to_take();
  lock.unlock();
  if (wake) room_.notify_one();
  if (failure) std::rethrow_exception(failure);
  return true;
}

// A lane opens the entries taken and not yet opened, a share at a time,
// and takes more for all whenever few are left and no lane is taking: a
// lane that lists a folder then holds up none of the others, which open
// the entries taken before meanwhile.
void OrderedOpen::lane() {
  for (;;) {
    size_t first = 0;
    size_t count = 0;
    bool takes = false;
    {
      std::unique_lock lock(mutex_);
      const auto work = [this] {
        return stop_ || next_open_ < next_take_ || taken_all_ || (!taking_ && room_to_take());
      };
      if (!work()) {
        ++waiting_for_room_;
        room_.wait(lock, work);
        --waiting_for_room_;
      }
      if (stop_) return;
      const size_t left = next_take_ - next_open_;
      if (left == 0 && taken_all_) return;
      first = next_open_;
      // Its share: the same for each lane, were they all to take now. A
      // cap of 4, 16 or 64 on it changes nothing on the tree row (67 to 71
      // ms, load 18).
      count = (left + lanes_ - 1) / lanes_;
      next_open_ += count;
      takes = !taking_ && !taken_all_ && left - count < kTakenAhead && room_to_take();
      if (takes) taking_ = true;
    }
    if (takes) take_more();
    for (size_t index = first; index < first + count; ++index) open_one(index);
  }
}

// Room for a whole take, or half the slots: a lane woken for the room of
// each entry handed over would take one at a time.
bool OrderedOpen::room_to_take() const {
  return next_take_ + std::min(kTakenAtOnce, slots_.size() / 2) <= handed_ + slots_.size() &&
         open_ahead_ < kMostOpenAhead && bytes_ahead_ < kMostBytesAhead;
}

void OrderedOpen::take_more() {
  size_t allowed;
  size_t first;
  {
    std::lock_guard lock(mutex_);
    first = next_take_;
    allowed = std::min(kTakenAtOnce, handed_ + slots_.size() - next_take_);
  }
  size_t taken = 0;
  bool more = true;
  std::exception_ptr failure;
  try {
    while (taken < allowed && !stopped() && (more = take_(first + taken))) ++taken;
  } catch (...) {
    more = false;
    failure = std::current_exception();
  }
  // A stopped run ends here: next() finds no entry past those taken.
  if (stopped()) more = false;
  std::lock_guard lock(mutex_);
  next_take_ += taken;
  taking_ = false;
  if (!more) {
    taken_all_ = true;
    take_failure_ = failure;
    ready_.notify_all();
  }
  if (waiting_for_room_ > 0) room_.notify_all();
}

void OrderedOpen::open_one(size_t index) {
  OpenedEntry entry;
  std::exception_ptr failure;
  try {
    entry = open_(index);
    if (!stopped()) {
      read_ahead(entry, ahead_.bytes, *ahead_.reader, ahead_.keep_open);
      if (ahead_.on_lane) ahead_.on_lane(entry);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  bool wake;
  {
    std::lock_guard lock(mutex_);
    Slot& filled = slot(index);
    filled.entry = std::move(entry);
    filled.failure = failure;
    filled.ready = true;
    open_ahead_ += held_open(filled.entry);
    bytes_ahead_ += held_bytes(filled.entry);
    wake = waiting_for_entry_ && index == handed_;
  }
  if (wake) ready_.notify_one();
}

}  // namespace kestrino
