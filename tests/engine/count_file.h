#pragma once
// One file counted on its own, as a run with one job counts each entry, for
// tests that look at a single entry.

#include <fcntl.h>

#include <cstdint>
#include <functional>
#include <string>

#include "engine/count/entry_open.h"
#include "engine/count/counter.h"
#include "engine/count/run_counters.h"
#include "engine/count/text_mode.h"
#include "engine/words/word_tally.h"

namespace kestrino {

class DictionaryMatcher;

/// Called after every block read, with the bytes of the entry read so far.
using BlockProgress = std::function<void(uint64_t entry_bytes)>;

/// Counts the file at `path` into `counters` (file_count left alone) and its
/// words into `list_mots` (null: none cut), on the caller's thread alone.
inline EntryOutcome Count_ce_fichier(const std::string& path, RunCounters& counters, Tlist_Mot* list_mots,
                                     DictionaryMatcher* dico, const BlockProgress& progress,
                                     TextMode mode = TextMode::windows_1252) {
  RunCounters totals;
  Counter counter(totals, list_mots, dico, 1);
  counter.set_text_mode(mode);
  bool opened = false;
  EntryOutcome outcome;
  counter.run(
      [&](OpenedEntry& entry) {
        if (opened) return false;
        opened = true;
        entry = open_entry(AT_FDCWD, path);
        return true;
      },
      [&](size_t, const CountedEntry& entry) {
        outcome = entry.outcome;
        RunCounters counted = entry.counters;
        counted.file_count = 0;
        add_counters(counters, counted);
      },
      [&](size_t, uint64_t bytes) {
        if (progress) progress(bytes);
      });
  return outcome;
}

}  // namespace kestrino
