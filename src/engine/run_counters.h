#pragma once

#include <cstdint>

namespace kestrino {

/// The six totals of a run; 64-bit so that runs over many gigabytes stay exact.
struct RunCounters {
  int64_t num_car = 0;           ///< every byte read
  int64_t car_significatif = 0;  ///< bytes of the significant class
  int64_t num_LF = 0;            ///< bytes 10
  int64_t num_CR = 0;            ///< bytes 13
  int64_t file_count = 0;        ///< entries handed to the counter, unreadable ones included
  int64_t nb_mot = 0;            ///< words cut while the word list was wanted
};

/// Adds every counter of `part` to `total`.
inline void add_counters(RunCounters& total, const RunCounters& part) {
  total.num_car += part.num_car;
  total.car_significatif += part.car_significatif;
  total.num_LF += part.num_LF;
  total.num_CR += part.num_CR;
  total.file_count += part.file_count;
  total.nb_mot += part.nb_mot;
}

/// Ends the count of one entry: `entry` counts as one entry handed to the
/// counter, and goes into `totals`.
inline void close_entry(RunCounters& totals, RunCounters& entry) {
  entry.file_count = 1;
  add_counters(totals, entry);
}

}  // namespace kestrino
