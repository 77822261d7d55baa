#pragma once
// How many counting threads each kind of work pays for. Past these, more
// threads only share the same bound (the memory's bandwidth, the merge on
// one thread) and the run gets slower. Measured on 15 processors with
// bench/engine.sh's scaling table; each figure sets the limit beside it.

#include <algorithm>

namespace kestrino {

/// Totals of a large file: the memory's bandwidth. 256 MB: 21 ms at 8
/// jobs, 25 ms at 15 (bare pread and LF count at its best: 18 ms at 8).
inline constexpr unsigned kTotalsJobs = 8;
/// Words of many entries, counted in blocks whose words the caller's thread
/// tallies in order: that thread is the bound. Set when a large file was
/// counted that way too: "--words, 256 MB", 214 ms at 8 jobs, 244 at 15.
inline constexpr unsigned kWordsJobs = 8;
/// Words of a large file, counted in parts, each into a tally of its own,
/// joined on as many threads (engine/words/tally_join.h). Past 12, more
/// threads gain only now and then, when other work on the machine holds
/// some up, and each holds a tally more. "--words, 256 MB", ms at 8, 12 and
/// 15 jobs: 404, 384, 364 at load average 12; 234, 222, 237 at 6; 488,
/// 465, 433 at 13. "utf-8 words, UTF-8 corpus": 417, 364, 440 at 18, peak
/// 46, 64 and 76 MiB; "--words, 256 MB" peaks at 33, 46 and 54 MiB.
inline constexpr unsigned kWordPartsJobs = 12;
/// Counting beside the dictionary, whose lanes walk every byte: the
/// counting of a block takes a fraction of its walk, and more counting
/// threads only take processors and memory from the lanes. 1,000-word
/// dictionary over 256 MB at 15 jobs (load average 22): 286 ms with 2
/// counting threads, 361 with 3, 348 with 4, 305 with 8; 100 words: 192,
/// 254, 226, 173. One would count on the caller's thread alone, with no
/// lanes.
inline constexpr unsigned kBesideDictionaryJobs = 2;

/// The most lanes the dictionary's automaton walks a block's parts on:
/// past them, the lanes share the memory's bandwidth and the processors
/// with the reading and the counting. 256 MB at 15 jobs (load average 5
/// to 7): 100 words 102 ms on 8 lanes, 100 on 10, 110 on 12, 110 on 15;
/// 1,000 words 112, 120, 128, 126 ms (117 at 8 jobs).
inline constexpr unsigned kDictionaryLanes = 8;

/// The lanes for a matcher given `lanes` (the run's jobs): one a job, up
/// to kDictionaryLanes.
inline unsigned dictionary_lanes(unsigned lanes) { return std::clamp(lanes, 1u, kDictionaryLanes); }

/// The counting threads for a run asked to use `jobs`: 1 stays 1 (no
/// thread started), and no kind of work gets more than pays.
inline unsigned jobs_that_pay(unsigned jobs, bool words, bool dictionary) {
  unsigned most = words ? kWordsJobs : kTotalsJobs;
  if (dictionary && !words) most = kBesideDictionaryJobs;
  return std::clamp(jobs, 1u, most);
}

/// The parts a large entry is cut into, each on a thread of its own, for a
/// run asked to use `jobs` (no dictionary: its matcher reads every byte in
/// order, so such runs keep to the blocks).
inline unsigned part_jobs_that_pay(unsigned jobs, bool words) {
  return std::clamp(jobs, 1u, words ? kWordPartsJobs : kTotalsJobs);
}

}  // namespace kestrino
