#pragma once
// Counting the entries of a run one call at a time, as tests like to.

#include <string>

#include "engine/count/entry_open.h"
#include "engine/run/scan_run.h"

namespace kestrino {

/// Counts the entry `name` of the folder `run` searched, on the caller's
/// thread, into the run's totals and lists (1 more in file_count), and
/// returns its outcome. `words`: whether its words are cut.
inline EntryOutcome count_entry(ScanRun& run, const std::string& name, bool words) {
  bool given = false;
  EntryOutcome outcome;
  run.count_entries(
      [&](OpenedEntry& entry) {
        if (given) return false;
        given = true;
        if (const OpenFolder* folder = run.searched_folder()) {
          entry = open_entry(folder->fd(), name);
        } else {
          entry.outcome = EntryOutcome{false, run.search_status().message()};
        }
        return true;
      },
      words, 1, [&](size_t, const CountedEntry& counted) { outcome = counted.outcome; }, {});
  return outcome;
}

}  // namespace kestrino
