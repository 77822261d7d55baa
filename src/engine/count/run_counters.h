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

/// One of the six counters: its name in JSON and CSV, its label in the
/// text output and the window, and where a RunCounters keeps it.
struct RunCounterField {
  const char* name;
  const char* label;
  int64_t RunCounters::*member;
};

/// The six counters, each listed once, in the order the outputs give them.
inline constexpr RunCounterField kRunCounterFields[] = {
    {"file_count", "Nombre de fichier ouvert:", &RunCounters::file_count},
    {"num_car", "Nombre de caractères total:", &RunCounters::num_car},
    {"car_significatif", "Nombre de caractères significatif:", &RunCounters::car_significatif},
    {"num_CR", "Nombre de CR:", &RunCounters::num_CR},
    {"num_LF", "Nombre de LF:", &RunCounters::num_LF},
    {"nb_mot", "Nombre de mots:", &RunCounters::nb_mot},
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
