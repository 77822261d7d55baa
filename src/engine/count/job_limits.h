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
/// Counting beside the dictionary, which walks every byte on two threads
/// of its own: more counting threads only take processors and memory from
/// them. 1,000-word dictionary over 256 MB: 349 ms at 2 jobs, 405 ms at
/// 8, 458 ms at 15.
inline constexpr unsigned kBesideDictionaryJobs = 2;

/// The lanes the dictionary's automaton walks a block's parts on, for a
/// matcher given `lanes` (the run's jobs) beside `counting` threads.
inline unsigned dictionary_lanes(unsigned lanes, unsigned counting) {
  (void)counting;
  return std::max(lanes, 1u);
}

/// The counting threads for a run asked to use `jobs`: 1 stays 1 (no
/// thread started), and no kind of work gets more than pays.
inline unsigned jobs_that_pay(unsigned jobs, bool words, bool dictionary) {
  unsigned most = words ? kWordsJobs : kTotalsJobs;
  if (dictionary && !words) most = kBesideDictionaryJobs;
  return std::clamp(jobs, 1u, most);
}

}  // namespace kestrino
