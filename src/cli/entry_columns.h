#pragma once
// The counters given for each entry, by name, in the order every output
// (JSON, --per-file, CSV) gives them, and the names of the encodings.

#include <cstdint>
#include <vector>

#include "engine/count/run_counters.h"
#include "engine/count/text_mode.h"

namespace kestrino::cli {

struct EntryColumn {
  const char* name;
  int64_t RunCounters::*counter;
};

/// The name of a mode, or of an entry's encoding, in JSON and CSV:
/// "windows-1252", "utf-8" or "auto".
inline const char* encoding_json_name(TextMode mode) {
  switch (mode) {
    case TextMode::utf_8:
      return "utf-8";
    case TextMode::automatic:
      return "auto";
    case TextMode::windows_1252:
      break;
  }
  return "windows-1252";
}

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
