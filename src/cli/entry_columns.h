#pragma once
// The counters given for each entry, by name, in the order every output
// (JSON, --per-file, CSV) gives them.

#include <cstdint>
#include <vector>

#include "engine/count/run_counters.h"

namespace kestrino::cli {

struct EntryColumn {
  const char* name;
  int64_t RunCounters::*counter;
};

/// nb_mot only when words were cut: otherwise it would always read 0.
inline std::vector<EntryColumn> entry_columns(bool words) {
  std::vector<EntryColumn> columns;
  for (const RunCounterField& field : kRunCounterFields) {
    if (field.member == &RunCounters::file_count) continue;  // one per entry: says nothing
    if (field.member == &RunCounters::nb_mot && !words) continue;
    columns.push_back({field.name, field.member});
  }
  return columns;
}

}  // namespace kestrino::cli
