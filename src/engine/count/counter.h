#pragma once
// The counter of a run's entries: on the caller's thread alone with one
// job, else on several threads, with exactly the results of counting the
// entries one after the other.
//
// One thread opens the entries in order and reads them into blocks of
// kReadBlock (small entries share a block, large ones span several);
// the counting threads count blocks independently and cut their words,
// recording them rather than tallying them; the caller's thread takes the
// blocks back in order, adds up the counters and hands the cut words to the
// run's tally in the order they were met, so first appearance and first
// spelling are those of a count on one thread. A block that cuts words ends
// just after a byte that is not a word byte (the open word is carried into
// the next block), so every word is cut whole by one thread. The dictionary
// matcher carries its partial matches from byte to byte, so one more thread
// feeds it every block in order, beside the counting rather than split. A
// fixed ring of blocks is reused, so memory does not grow with the data.
//
// A large entry, when no dictionary is matched, is rather cut into as many
// contiguous parts as there are jobs, each read and counted by a thread of
// its own: no thread then copies every byte for the others. A part ends just
// after a byte that is not a word byte, so no word is cut in two; the words
// of each part go to a tally of its own, joined at the end on as many
// threads with the first appearance and first spelling of a count on one
// (engine/words/tally_join.h).
//
// With one job the caller's thread reads and counts each entry itself and
// starts no thread. Every way of counting cuts words with the one cutter of
// the text mode (engine/count/word_cutter.h); they differ only in what they do
// with the words.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/count/entry_open.h"
#include "engine/count/entry_read.h"
#include "engine/count/run_counters.h"
#include "engine/count/text_mode.h"
#include "engine/words/word_tally.h"

namespace kestrino {

class DictionaryMatcher;
class RunControl;

/// What one entry gave: its outcome and its own counters (file_count 1).
struct CountedEntry {
  EntryOutcome outcome;
  RunCounters counters;
  /// How its text was read: the run's mode, or in the automatic mode the
  /// kind of entry found (UTF-8 or Windows-1252).
  TextMode encoding = TextMode::windows_1252;
};

/// Opens the next entry to count into `entry` and returns true, or returns
/// false when there is none left. Called one call at a time, in entry order,
/// until it returns false, on a thread that is not the caller's (on the
/// caller's when there is one job or no thread could be started). Entries are numbered
/// from 0 in that order.
using NextEntry = std::function<bool(OpenedEntry& entry)>;
/// A run's entries, numbered from 0, that may be opened on several threads
/// at once (see OrderedOpen).
struct EntrySource {
  /// Whether there is an entry `index`, made ready for `open`: called with
  /// 0, 1, 2... one call at a time until it returns false, on any thread.
  std::function<bool(size_t index)> take;
  /// Opens entry `index`, taken before: on any thread, several at a time,
  /// each index once.
  std::function<OpenedEntry(size_t index)> open;
};
/// Entry `index` is counted: called in entry order on the caller's thread.
using EntryCounted = std::function<void(size_t index, const CountedEntry& entry)>;
/// `entry_bytes` of entry `index` are counted: on the caller's thread.
using EntryProgress = std::function<void(size_t index, uint64_t entry_bytes)>;

/// The least bytes a part of an entry counted in parts holds: entries of
/// twice as much or more are counted in parts.
inline constexpr uint64_t kParallelPartSize = 8 * 1024 * 1024;

/// The block size the counter chooses for itself: kReadBlock, or larger
/// blocks where a dictionary is walked on several lanes (see counter.cc).
inline constexpr size_t kChosenBlock = 0;

class Counter {
 public:
  /// Results go where EntryCounter puts them: the counters into `totals`
  /// (file_count 1 per entry), words into `list_mots` (null: no words cut),
  /// bytes to `dico` (null: no matching). All three must outlive the counter
  /// and are touched by no one else while run() lasts. `jobs` >= 1 counting
  /// threads; `block_size` is the size blocks are read in, or kChosenBlock;
  /// `part_size` > 0 the least bytes of a part of an entry cut into parts.
  Counter(RunCounters& totals, Tlist_Mot* list_mots, DictionaryMatcher* dico, unsigned jobs,
                  size_t block_size = kChosenBlock, uint64_t part_size = kParallelPartSize);

  /// Counts the entries that `next` opens and returns once all are counted
  /// and delivered to `counted`. One job counts on the caller's thread
  /// alone, starting no thread, unless set_require_worker() says otherwise. An exception from a callback or a thread
  /// stops the run and is thrown again here, after every thread has ended.
  /// Threads that cannot be started are done without: the run counts on
  /// those it got, or on the caller's thread alone when it got none, with
  /// the same results (see set_require_worker()).
  void run(const NextEntry& next, const EntryCounted& counted, const EntryProgress& progress = {});
  /// The same over the entries of `source`, opened and read ahead in order
  /// on set_lanes() threads (with one job: on the caller's, one by one).
  /// Without a dictionary each entry read whole there is counted there
  /// too, and the caller's thread only adds up the results in order.
  void run(const EntrySource& source, const EntryCounted& counted, const EntryProgress& progress = {});
  /// Threads that open and read the entries of an EntrySource ahead of the
  /// count (1 unless set): a tree of small files costs mostly the calls to
  /// the system that open and read each one, which scale past the
  /// counting threads.
  void set_lanes(unsigned lanes) { setup_.lanes = std::max(lanes, 1u); }

  /// Lets `control` pause the reading between blocks and entries, and stop
  /// it: the entry being read then ends where it was, is counted and
  /// delivered as read so far, and no later entry is opened. `control`
  /// must outlive run().
  void set_control(RunControl* control) { setup_.control = control; }
  /// `required`: run() never counts on the caller's thread for want of
  /// threads; it throws ThreadStartError instead, before any entry is
  /// taken when no thread starts at all (a large entry's parts: before
  /// that entry is delivered). For a caller whose thread must stay free,
  /// such as an event loop. The caller's thread still adds up the results
  /// and tallies the words, and with threads to spare it counts a part of
  /// a large entry beside them.
  void set_require_worker(bool required) { setup_.require_worker = required; }
  /// Cuts a large entry into as many as `jobs` parts (>= 1), each counted
  /// on a thread of its own, rather than as many as the counting threads:
  /// a kind of work may pay for more threads in parts than in the blocks of
  /// many entries. With one job the caller's thread still counts alone.
  void set_part_jobs(unsigned jobs) { setup_.part_jobs = std::max(jobs, 1u); }
  /// Reads the text as `mode` says (Windows-1252 unless set). In the UTF-8
  /// mode blocks and parts also end where a character ends, in the
  /// automatic mode after an ASCII byte (see auto_text.h).
  void set_text_mode(TextMode mode) { setup_.mode = mode; }
  /// Reads the entries through `reader` (the system's unless set), which
  /// must outlive run().
  void set_entry_reader(const EntryReader& reader) { setup_.reader = &reader; }

  /// What the constructor was given.
  struct Setup {
    RunCounters& totals;
    Tlist_Mot* list_mots;
    DictionaryMatcher* dico;
    unsigned jobs;
    size_t block_size;
    uint64_t part_size;
    RunControl* control = nullptr;
    bool require_worker;
    TextMode mode = TextMode::windows_1252;
    const EntryReader* reader = &system_entry_reader();
    unsigned part_jobs = 0;  ///< 0: as many as `jobs`
    unsigned lanes = 1;
  };

 private:
  unsigned parts_for(const OpenedEntry& entry) const;
  void count_large(size_t index, const OpenedEntry& entry, unsigned parts, const EntryCounted& counted,
                   const EntryProgress& progress);
  // Counts the entries left, numbered from `first`, on the caller's thread.
  void count_here(size_t first, const NextEntry& next, const EntryCounted& counted,
                  const EntryProgress& progress);

  Setup setup_;
};

}  // namespace kestrino
