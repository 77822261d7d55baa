#pragma once
// Counts one entry's bytes on one thread: the word cutter of the text mode
// counts them and cuts the words, which go to the tally as they are cut;
// the dictionary matcher, when there is one, is fed the same bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/byte_scan.h"
#include "engine/run_counters.h"
#include "engine/text_mode.h"
#include "engine/word_cutter.h"
#include "engine/word_tally.h"

namespace kestrino {

class DictionaryMatcher;

/// Streaming counter over the bytes of one entry. Words continue across
/// calls of feed(); finish() says the entry was read whole, which makes the
/// word still in progress a word. Without finish() (a read that failed) that
/// word is dropped.
class ByteCounter {
 public:
  /// `words` null: no word is cut. `dico` null: no dictionary matching.
  /// The inner loops are the fastest this processor runs.
  ByteCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico);
  /// The same with the inner loops of `level` (supported by the processor).
  ByteCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico, ScanLevel level,
              TextMode mode = TextMode::windows_1252);
  /// The fastest inner loops, reading the text as `mode` says.
  ByteCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico, TextMode mode);
  ByteCounter(const ByteCounter&) = delete;
  ByteCounter& operator=(const ByteCounter&) = delete;

  void feed(const uint8_t* data, size_t size);
  /// The entry ends here: the word in progress, if any, is counted and
  /// tallied. Nothing may be fed after it.
  void finish();

  /// The entry has no more bytes; `whole`: it was read to its end, and
  /// finish() is end_entry(true). In the UTF-8 mode a sequence left
  /// incomplete is counted either way; the word in progress counts only
  /// when `whole`.
  void end_entry(bool whole = true);

 private:
  friend class WordCutter<ByteCounter>;
  // The cutter's sink: the words go to the tally at once.
  void word(const uint8_t* bytes, size_t len, const FoldedKey& key);
  void caseless_word(const uint8_t* bytes, size_t len, uint64_t hash);
  void loose_word(std::string_view word, bool caseless);
  void flush_words();

  RunCounters& counters_;
  Tlist_Mot* words_;
  DictionaryMatcher* dico_;

  // Words cut but not yet tallied: their index slots are prefetched as they
  // are cut, the entries those slots name kEntryLag words later, and the
  // words are looked up at most kPendingWords later, when the memory has
  // arrived.
  // A UTF-8 word holding non-ASCII is `caseless`: looked up by its
  // spelling, whose hash its key holds, then by its caseless form.
  struct PendingWord {
    const uint8_t* bytes;
    size_t len;
    FoldedKey key;
    bool caseless = false;
  };
  static constexpr size_t kPendingWords = 32;
  static constexpr size_t kEntryLag = 12;
  void prefetch_entry_of(const PendingWord& w) const {
    if (w.caseless) {
      words_->prefetch_spelling_entry(w.key.hash);
    } else {
      words_->prefetch_entry(w.key);
    }
  }
  std::array<PendingWord, kPendingWords> pending_;
  size_t pending_count_ = 0;

  WordCutter<ByteCounter> cutter_;  // last: it hands its words to this
};

}  // namespace kestrino
