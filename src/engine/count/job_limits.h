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
/// Counting beside the dictionary, which walks every byte on two threads
/// of its own: more counting threads only take processors and memory from
/// them. 1,000-word dictionary over 256 MB: 349 ms at 2 jobs, 405 ms at
/// 8, 458 ms at 15.
inline constexpr unsigned kBesideDictionaryJobs = 2;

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
