#pragma once
// The counters given for each entry, by name, in the order every output
// (JSON, --per-file, CSV) gives them.

#include <cstdint>
#include <vector>

#include "engine/run_counters.h"

namespace kestrino::cli {

struct EntryColumn {
  const char* name;
  int64_t RunCounters::*counter;
};

/// nb_mot only when words were cut: otherwise it would always read 0.
inline std::vector<EntryColumn> entry_columns(bool words) {
  std::vector<EntryColumn> columns = {
      {"num_car", &RunCounters::num_car},
      {"car_significatif", &RunCounters::car_significatif},
      {"num_CR", &RunCounters::num_CR},
      {"num_LF", &RunCounters::num_LF},
  };
  if (words) columns.push_back({"nb_mot", &RunCounters::nb_mot});
  return columns;
}

}  // namespace kestrino::cli
