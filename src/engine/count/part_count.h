#pragma once
// Counting one large entry in contiguous parts, one thread a part, with the
// results of counting it whole on one thread (see Counter).

#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/count/entry_open.h"
#include "engine/count/entry_read.h"
#include "engine/count/run_counters.h"
#include "engine/count/text_mode.h"
#include "engine/words/word_tally.h"
#include "engine/count/auto_text.h"
#include "platform/read_only_file.h"

namespace kestrino {

class RunControl;

/// How many parts a file of `size` bytes is worth cutting into: up to
/// `jobs`, each of `part_size` bytes or more; 1 when it is not worth it.
unsigned parts_worth(uint64_t size, unsigned jobs, uint64_t part_size);

/// Counts the open `file` in parts on `threads` threads, the caller's among
/// them, into `counters` (file_count left alone) and its words, when
/// `list_mots` is not null, into `list_mots`, as a EntryCounter fed the whole
/// file in order would. `progress` is called on the caller's thread now and
/// then with the bytes counted so far. `control`, when not null, pauses
/// every thread between blocks; once stopped, each part keeps what it
/// counted so far. Threads that cannot be started are done without; with
/// `require_helper`, ThreadStartError is thrown when none of them starts.
/// In the UTF-8 and automatic modes (`mode`) parts end just after an ASCII
/// byte outside words, where a character ends in either encoding.
/// `encoding`, when not null, is set to how the entry was read (see
/// count_in_parts_auto()). The file is read through `reader`.
EntryOutcome count_in_parts(const FileDescriptor& file, unsigned threads, RunCounters& counters,
                            Tlist_Mot* list_mots, const std::function<void(uint64_t)>& progress,
                            RunControl* control = nullptr, bool require_helper = false,
                            TextMode mode = TextMode::windows_1252, TextMode* encoding = nullptr,
                            const EntryReader& reader = system_entry_reader());

/// One pass of count_in_parts() reading the file as `reading`. With
/// `ill_formed` not null the pass is the automatic mode's UTF-8 trial:
/// every part stops once `ill_formed` is set, which a part does when it
/// meets a byte of no well-formed sequence, and then nothing is added to
/// `counters` or `list_mots`.
EntryOutcome count_parts_as(const FileDescriptor& file, unsigned threads, RunCounters& counters,
                            Tlist_Mot* list_mots, const std::function<void(uint64_t)>& progress,
                            RunControl* control, bool require_helper, Reading reading,
                            std::atomic<bool>* ill_formed, const EntryReader& reader = system_entry_reader());

}  // namespace kestrino
