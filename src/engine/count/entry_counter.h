#pragma once
// Counts one entry's bytes on one thread: the word cutter of the text mode
// counts them and cuts the words, which go to the tally as they are cut;
// the dictionary matcher, when there is one, is fed the same bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/scan/byte_scan.h"
#include "engine/count/run_counters.h"
#include "engine/count/text_mode.h"
#include "engine/count/word_cutter.h"
#include "engine/words/word_tally.h"

namespace kestrino {

class DictionaryMatcher;

/// Streaming counter over the bytes of one entry. Words continue across
/// calls of feed(); finish() says the entry was read whole, which makes the
/// word still in progress a word. Without finish() (a read that failed) that
/// word is dropped.
class EntryCounter {
 public:
  /// `words` null: no word is cut. `dico` null: no dictionary matching.
  /// The inner loops are the fastest this processor runs.
  EntryCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico);
  /// The same with the inner loops of `level` (supported by the processor).
  EntryCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico, ScanLevel level,
              TextMode mode = TextMode::windows_1252);
  /// The fastest inner loops, reading the text as `mode` says.
  EntryCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico, TextMode mode);
  EntryCounter(const EntryCounter&) = delete;
  EntryCounter& operator=(const EntryCounter&) = delete;

  void feed(const uint8_t* data, size_t size);
  /// The entry ends here: the word in progress, if any, is counted and
  /// tallied. Nothing may be fed after it.
  void finish();

  /// The entry has no more bytes; `whole`: it was read to its end, and
  /// finish() is end_entry(true). In the UTF-8 mode a sequence left
  /// incomplete is counted either way; the word in progress counts only
  /// when `whole`.
  void end_entry(bool whole = true);

  /// In the UTF-8 mode: whether a byte fed since last asked belongs to no
  /// well-formed sequence; asking clears it.
  bool take_ill_formed() { return cutter_.take_ill_formed(); }

 private:
  friend class WordCutter<EntryCounter>;
  // The cutter's sink: the words go to the tally at once.
  void word(const uint8_t* bytes, size_t len, const FoldedKey& key);
  void caseless_word(const uint8_t* bytes, size_t len, const FoldedKey& key);
  void loose_word(std::string_view word, bool caseless);
  void flush_words();

  RunCounters& counters_;
  Tlist_Mot* words_;
  DictionaryMatcher* dico_;

  // Words cut but not yet tallied: their index slots are prefetched as they
  // are cut, the entries those slots name kEntryLag words later, and the
  // words are looked up at most kPendingWords later, when the memory has
  // arrived.
  struct PendingWord {
    const uint8_t* bytes;
    size_t len;
    FoldedKey key;
  };
  static constexpr size_t kPendingWords = 32;
  static constexpr size_t kEntryLag = 12;
  std::array<PendingWord, kPendingWords> pending_;
  size_t pending_count_ = 0;
  // The UTF-8 words holding non-ASCII, looked up by their spelling's key,
  // then by their caseless form, wait apart: the two kinds come mixed in no
  // order that a branch predictor guesses, so each kind is tallied in a
  // loop of its own. `after`: how many words of pending_ came before.
  struct PendingCaseless {
    PendingWord word;
    size_t after;
  };
  // A batch ends when either queue is full: the plain words, most of them,
  // then come in batches of the same size, which keeps the exits of their
  // loops predictable.
  std::array<PendingCaseless, kPendingWords> caseless_;
  size_t caseless_count_ = 0;
  void tally_in_order(size_t from_caseless);
  static std::string_view text_of(const PendingWord& w) {
    return {reinterpret_cast<const char*>(w.bytes), w.len};
  }

  WordCutter<EntryCounter> cutter_;  // last: it hands its words to this
};

}  // namespace kestrino
