#pragma once
// The automatic text mode: each entry is read as UTF-8 when it is
// well-formed UTF-8 as a whole (pure ASCII and a leading byte-order mark
// included), else as Windows-1252, each byte one code point. Both kinds are
// then counted by the UTF-8 mode's rules, so that a word spelt alike in a
// file of each kind is one word: a Windows-1252 entry is decoded to UTF-8
// block by block and counted as UTF-8 text.
//
// The choice is the whole entry's, yet an entry is counted as it is read:
// it is counted as UTF-8, its words kept apart from the run's until it
// ends well-formed. An entry found ill-formed is counted again as
// Windows-1252 from its first byte: the bytes counted before are read a
// second time. The dictionary matches bytes in every mode, so it is fed
// each byte once, whatever the entry turns out to be.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/count/entry_counter.h"
#include "engine/scan/byte_scan.h"
#include "engine/count/entry_open.h"
#include "engine/count/entry_read.h"
#include "engine/count/run_counters.h"
#include "engine/count/text_mode.h"
#include "engine/words/word_tally.h"
#include "platform/read_only_file.h"

namespace kestrino {

class DictionaryMatcher;
class RunControl;

/// How one pass over an entry reads its bytes: as the Windows-1252 mode
/// (byte classes), as UTF-8, or as Windows-1252 decoded to code points and
/// counted as UTF-8 (the automatic mode's other kind of entry).
enum class Reading { windows_1252_bytes, utf_8, windows_1252_text };

/// The reading a pass of `mode` starts with: the automatic mode tries UTF-8.
inline Reading first_reading(TextMode mode) {
  return mode == TextMode::windows_1252 ? Reading::windows_1252_bytes : Reading::utf_8;
}

/// The entry encoding a reading stands for (JSON's "encoding" of an entry).
inline TextMode encoding_of(Reading reading) {
  return reading == Reading::utf_8 ? TextMode::utf_8 : TextMode::windows_1252;
}

/// True when the `size` bytes at `data` are well-formed UTF-8 to their
/// end, a sequence cut by the end included (it is not).
bool is_utf8_text(const uint8_t* data, size_t size);

/// Where a block of an entry read from `from` to `size` may be cut so that
/// a count of either kind starts afresh after it: just after its last
/// ASCII byte, one outside the word class when `words`. ASCII bytes are
/// characters of their own in both encodings. `from` when there is none.
size_t auto_cut_point(const uint8_t* bytes, size_t from, size_t size, bool words);

/// Counts one entry's bytes, fed in blocks, as `reading` reads them, into
/// `counters`, its words into `words` (null: none cut), as an EntryCounter
/// does; `dico` (null: none) is fed the bytes as they are.
class PassCounter {
 public:
  PassCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico, Reading reading,
              ScanLevel level = best_scan_level());
  PassCounter(const PassCounter&) = delete;
  PassCounter& operator=(const PassCounter&) = delete;

  void feed(const uint8_t* data, size_t size);
  /// The entry has no more bytes; `whole`: it was read to its end (see
  /// EntryCounter::end_entry()).
  void end_entry(bool whole = true);
  /// Reading UTF-8: whether a byte fed since last asked belongs to no
  /// well-formed sequence; asking clears it.
  bool take_ill_formed() { return counter_.take_ill_formed(); }

 private:
  DictionaryMatcher* dico_;
  bool decodes_;
  std::unique_ptr<uint8_t[]> decoded_;
  EntryCounter counter_;
};

/// Counts the bytes [begin, end) of the open `file` again, as Windows-1252
/// text, into `counters` and `words`, reading them a second time; the
/// range must start and end where a count may start afresh. False, with
/// `failure` set, when they cannot be read; a stop of `control` ends the
/// count where it is.
bool recount_as_windows_1252(const FileDescriptor& file, uint64_t begin, uint64_t end, RunCounters& counters,
                             Tlist_Mot* words, RunControl* control, Status& failure,
                             const EntryReader& reader = system_entry_reader());

/// Counts the open entry `file` in the automatic mode on the calling thread,
/// in blocks of `block_size` bytes read into `buffer` (which holds as many;
/// an entry of more than one block takes a second one of its own), into
/// `counters` (file_count left alone)
/// and `words` (null: none cut); the dictionary `dico` is fed every byte
/// once, in order. `progress` gets the bytes read so far; `control`, when
/// not null, pauses between blocks and stops the entry where it is. Sets
/// `encoding` to the kind of entry found.
EntryOutcome count_entry_auto(const FileDescriptor& file, uint8_t* buffer, size_t block_size,
                              RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico,
                              const std::function<void(uint64_t)>& progress, RunControl* control,
                              TextMode& encoding, const EntryReader& reader = system_entry_reader());

/// count_in_parts() in the automatic mode: the parts are counted as UTF-8,
/// each stopping once any part meets an ill-formed byte, and then, if one
/// did, counted again as Windows-1252 text. `progress` never goes back.
EntryOutcome count_in_parts_auto(const FileDescriptor& file, unsigned threads, RunCounters& counters,
                                 Tlist_Mot* list_mots, const std::function<void(uint64_t)>& progress,
                                 RunControl* control, bool require_helper, TextMode& encoding,
                                 const EntryReader& reader = system_entry_reader());

}  // namespace kestrino
