#pragma once
// Opening a run's entries, and reading their first bytes, on several
// threads at once, handed over in entry order.
//
// A tree of many small files costs an open, a stat and two reads a file,
// and little counting: one thread doing those one after the other is the
// whole run's pace. Lanes each take the next entry in order, open it and
// read ahead of the count; the counter takes them back in order, so it sees
// exactly the entries, bytes and outcomes of opening them one by one. The
// entries, files and bytes held ahead are bounded, so open files and memory
// stay flat whatever the number of entries.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/count/entry_open.h"
#include "engine/count/entry_read.h"
#include "engine/count/run_control.h"

namespace kestrino {

/// The most bytes of an entry read ahead: a small file whole. The tree row
/// (20,000 files of 1 to 8 KiB) reads each in one go with this.
inline constexpr size_t kReadAheadBytes = 64 * 1024;

/// What the lanes read of each entry they open.
struct ReadAheadOptions {
  size_t bytes = kReadAheadBytes;  ///< the most read ahead of an entry; 0: nothing
  /// Files read ahead to their end stay open, for a count that may read
  /// an entry again from its start (the automatic text mode): else they
  /// are closed on the lane.
  bool keep_open = false;
  const EntryReader* reader = &system_entry_reader();  ///< reads, ahead or not, go through it
  /// Null, or more work on each entry opened, on its lane, after its first
  /// bytes are read: the counter counts there the entries read whole.
  std::function<void(OpenedEntry& entry)> on_lane;
  /// Null, or the run's brakes: once it is stopped the lanes take no more
  /// entries, and those taken are opened but not read ahead, so that no
  /// lane waits on a slow entry the count will never read.
  const RunControl* control = nullptr;
};

/// The most lanes that pay: past them, the lanes only wait for each other's
/// turn at the walk and at the hand-over. Tree row of bench/engine.sh
/// (20,000 small files in 100 folders, 15 processors, load 5 to 6, two
/// counting threads): -r takes 116 ms on 4 lanes, 90 on 8, 109 on 15; with
/// --words and four counting threads, 251, 220 and 233 ms.
inline constexpr unsigned kLanesThatPay = 8;

/// How far the lanes of an OrderedOpen go ahead of the count. An entry
/// taken ahead may hold its folder open (a walk that gave the folder up for
/// want of descriptors no longer does) and, once opened, its file: the
/// entries taken ahead are as many as leave the rest of the run (the walk
/// of a deep tree, the count) half the descriptors the process may still
/// open, and with too few for lanes there is one, reading nothing ahead.
struct AheadBounds {
  unsigned lanes = 1;
  size_t entries = 0;      ///< the most taken ahead of the count
  size_t descriptors = 0;  ///< the most the entries taken ahead hold
};
/// The bounds for `lanes` lanes (or fewer) from the descriptors free now.
AheadBounds ahead_bounds(unsigned lanes);

class OrderedOpen {
 public:

  /// Says whether there is an entry `index` and makes it ready for `open`:
  /// called one call at a time, with 0, 1, 2... until it returns false, on
  /// any lane.
  using Take = std::function<bool(size_t index)>;
  /// Opens entry `index`, taken before: on any lane, several at a time,
  /// each index once.
  using Open = std::function<OpenedEntry(size_t index)>;

  /// `lanes` threads open the entries, within ahead_bounds(lanes); with
  /// 1, or when no thread starts, next() takes and opens each entry
  /// itself, reading nothing ahead.
  /// Threads are started at the first next().
  OrderedOpen(unsigned lanes, Take take, Open open, ReadAheadOptions ahead = {});
  OrderedOpen(const OrderedOpen&) = delete;
  OrderedOpen& operator=(const OrderedOpen&) = delete;
  /// Stops the lanes and waits for them; entries opened ahead and not
  /// handed over are closed unread.
  ~OrderedOpen();

  /// The next entry in order into `entry`, true; false when none is left.
  /// Called from one thread at a time. An exception from `take` or `open`
  /// comes out here, in the place of the entry it was thrown for.
  bool next(OpenedEntry& entry);

  /// The lanes started (0 before the first next(), or when none started).
  unsigned lanes_started() const { return static_cast<unsigned>(threads_.size()); }

 private:
  struct Slot {
    OpenedEntry entry;
    std::exception_ptr failure;
    bool ready = false;
  };

  void start_lanes();
  void lane();
  bool room_to_take() const;  // under mutex_
  void take_more();
  void open_one(size_t index);
  bool stopped() const { return ahead_.control != nullptr && ahead_.control->stop_requested(); }
  Slot& slot(size_t index) { return slots_[index % slots_.size()]; }

  const AheadBounds bounds_;
  const unsigned lanes_;
  const Take take_;
  const Open open_;
  const ReadAheadOptions ahead_;
  bool started_ = false;
  std::vector<std::thread> threads_;
  // The caller's alone when no lane runs.
  size_t next_inline_ = 0;

  // Under mutex_.
  std::mutex mutex_;
  std::condition_variable room_, ready_;
  std::vector<Slot> slots_;  // entry `index` in slots_[index % size]
  size_t next_take_ = 0;     // the index the next take is for
  size_t next_open_ = 0;     // the first entry taken that no lane opens yet
  bool taking_ = false;      // a lane takes, in order, without holding mutex_
  size_t handed_ = 0;        // entries handed over by next()
  bool taken_all_ = false;   // take gave false or threw: next_take_ is the end
  std::exception_ptr take_failure_;
  bool stop_ = false;
  size_t open_ahead_ = 0;   // entries ready whose file is open
  size_t bytes_ahead_ = 0;  // bytes read ahead in entries ready
  bool waiting_for_entry_ = false;  // next() waits on ready_
  unsigned waiting_for_room_ = 0;   // lanes waiting on room_
};

}  // namespace kestrino
