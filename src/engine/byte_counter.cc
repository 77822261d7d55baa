/*
 * Passes each fed block to the dictionary matcher and then to the cutter, which reports words back
 * here. Words are queued so that the word list's memory is fetched ahead: each word prefetches its
 * slot at once, and the entry that slot names is prefetched once kEntryLag more words are queued.
 * Queued words are added in order when the queue fills, at the end of every fed block, and at the
 * end of each entry.
 */
#include "engine/byte_counter.h"

#include "engine/caseless.h"
#include "engine/dictionary.h"
#include "engine/folded_key.h"

namespace kestrino {

ByteCounter::ByteCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico)
    : ByteCounter(counters, words, dico, best_scan_level()) {}

ByteCounter::ByteCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico, TextMode mode)
    : ByteCounter(counters, words, dico, best_scan_level(), mode) {}

ByteCounter::ByteCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico,
                         ScanLevel level, TextMode mode)
    : counters_(counters), words_(words), dico_(dico), cutter_(words ? this : nullptr, mode, level) {}

void ByteCounter::feed(const uint8_t* data, size_t size) {
  if (dico_) dico_->feed(data, size);
  cutter_.feed(data, size, counters_);
  if (words_) flush_words();  // they point into this block
}

void ByteCounter::finish() { end_entry(true); }

void ByteCounter::end_entry(bool whole) {
  cutter_.end_entry(counters_, whole);
  if (words_) flush_words();
}

void ByteCounter::word(const uint8_t* bytes, size_t len, const FoldedKey& key) {
  words_->prefetch(key);
  // A few words later the slot has arrived and names the entry to load.
  if (pending_count_ >= kEntryLag) prefetch_entry_of(pending_[pending_count_ - kEntryLag]);
  pending_[pending_count_++] = PendingWord{bytes, len, key, false};
  if (pending_count_ == kPendingWords) flush_words();
}

// A caseless word carries only its hash, so only the spelling slot is prefetched, and the key's
// other fields stay at their defaults.
void ByteCounter::caseless_word(const uint8_t* bytes, size_t len, uint64_t hash) {
  FoldedKey key;
  key.hash = hash;
  words_->prefetch_spelling(hash);
  if (pending_count_ >= kEntryLag) prefetch_entry_of(pending_[pending_count_ - kEntryLag]);
  pending_[pending_count_++] = PendingWord{bytes, len, key, true};
  if (pending_count_ == kPendingWords) flush_words();
}

void ByteCounter::loose_word(std::string_view word, bool caseless) {
  flush_words();  // keep the order of first appearance
  ++counters_.nb_mot;
  if (caseless) {
    add_caseless_word(*words_, word);
  } else {
    words_->Add_mot(word);
  }
}

void ByteCounter::flush_words() {
  // The last words' entries were not asked for yet.
  const size_t asked = pending_count_ > kEntryLag ? pending_count_ - kEntryLag : 0;
  for (size_t i = asked; i < pending_count_; ++i) prefetch_entry_of(pending_[i]);
  for (size_t i = 0; i < pending_count_; ++i) {
    const PendingWord& w = pending_[i];
    const std::string_view word(reinterpret_cast<const char*>(w.bytes), w.len);
    if (w.caseless) {
      add_caseless_word(*words_, word, 1, w.key.hash);
    } else {
      words_->Add_mot(word, w.key);
    }
  }
  // Counted once per batch rather than once per word; loose_word counts its own word.
  counters_.nb_mot += static_cast<int64_t>(pending_count_);
  pending_count_ = 0;
}

}  // namespace kestrino
