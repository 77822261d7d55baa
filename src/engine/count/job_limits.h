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
/// Words of a large file: the merge of the parts' tallies. 256 MB: 214 ms
/// at 8 jobs, 244 ms at 15.
inline constexpr unsigned kWordsJobs = 8;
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

}  // namespace kestrino
