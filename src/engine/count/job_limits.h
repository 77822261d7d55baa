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

/// The lanes the dictionary's automaton walks a block's parts on, for a
/// matcher given `lanes` (the run's jobs): one a job. The lanes take the
/// parts as they come free, so a lane that waits for a processor costs
/// little; see docs/dictionary.md for the figures.
inline unsigned dictionary_lanes(unsigned lanes) { return std::max(lanes, 1u); }

/// The counting threads for a run asked to use `jobs`: 1 stays 1 (no
/// thread started), and no kind of work gets more than pays.
inline unsigned jobs_that_pay(unsigned jobs, bool words, bool dictionary) {
  unsigned most = words ? kWordsJobs : kTotalsJobs;
  if (dictionary && !words) most = kBesideDictionaryJobs;
  return std::clamp(jobs, 1u, most);
}

}  // namespace kestrino
