#include "engine/count/entry_counter.h"

#include "engine/words/caseless.h"
#include "engine/dictionary/dictionary.h"
#include "engine/words/folded_key.h"

namespace kestrino {

EntryCounter::EntryCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico)
    : EntryCounter(counters, words, dico, best_scan_level()) {}

EntryCounter::EntryCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico, TextMode mode)
    : EntryCounter(counters, words, dico, best_scan_level(), mode) {}

EntryCounter::EntryCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico,
                         ScanLevel level, TextMode mode)
    : counters_(counters), words_(words), dico_(dico), cutter_(words ? this : nullptr, mode, level) {}

void EntryCounter::feed(const uint8_t* data, size_t size) {
  if (dico_) dico_->feed(data, size);
  cutter_.feed(data, size, counters_);
  if (words_) flush_words();  // they point into this block
}

void EntryCounter::finish() { end_entry(true); }

void EntryCounter::end_entry(bool whole) {
  cutter_.end_entry(counters_, whole);
  if (words_) flush_words();
}

void EntryCounter::word(const uint8_t* bytes, size_t len, const FoldedKey& key) {
  words_->prefetch(key);
  // A few words later the slot has arrived and names the entry to load.
  if (pending_count_ >= kEntryLag) words_->prefetch_entry(pending_[pending_count_ - kEntryLag].key);
  pending_[pending_count_++] = PendingWord{bytes, len, key};
  if (pending_count_ == kPendingWords) flush_words();
}

void EntryCounter::caseless_word(const uint8_t* bytes, size_t len, const FoldedKey& key) {
  words_->prefetch_spelling(key);
  // The slot of the one before has had time to arrive: on to its entry.
  if (caseless_count_ > 0) words_->prefetch_spelling_entry(caseless_[caseless_count_ - 1].word.key);
  caseless_[caseless_count_++] = PendingCaseless{PendingWord{bytes, len, key}, pending_count_};
  if (caseless_count_ == kPendingWords) flush_words();
}

void EntryCounter::loose_word(std::string_view word, bool caseless) {
  flush_words();  // keep the order of first appearance
  ++counters_.nb_mot;
  if (caseless) {
    add_caseless_word(*words_, word);
  } else {
    words_->Add_mot(word);
  }
}

void EntryCounter::flush_words() {
  // The last words' entries were not asked for yet.
  const size_t asked = pending_count_ > kEntryLag ? pending_count_ - kEntryLag : 0;
  for (size_t i = asked; i < pending_count_; ++i) words_->prefetch_entry(pending_[i].key);
  if (caseless_count_ > 0) words_->prefetch_spelling_entry(caseless_[caseless_count_ - 1].word.key);
  // A spelling met before only adds to its entry's count, in any order;
  // from the first new one on, the words go in the order they were cut, as
  // a new entry takes its place in the order of first appearance.
  size_t first_new = 0;
  for (; first_new < caseless_count_; ++first_new) {
    const PendingWord& w = caseless_[first_new].word;
    const int64_t known = words_->entry_of_spelling(text_of(w), w.key);
    if (known < 0) break;
    words_->add_count(static_cast<size_t>(known), 1);
  }
  tally_in_order(first_new);
  counters_.nb_mot += static_cast<int64_t>(pending_count_ + caseless_count_);
  pending_count_ = caseless_count_ = 0;
}

void EntryCounter::tally_in_order(size_t from_caseless) {
  size_t i = 0;
  for (size_t c = from_caseless; c < caseless_count_; ++c) {
    for (; i < caseless_[c].after; ++i) words_->Add_mot(text_of(pending_[i]), pending_[i].key);
    add_caseless_word(*words_, text_of(caseless_[c].word), 1, caseless_[c].word.key);
  }
  for (; i < pending_count_; ++i) words_->Add_mot(text_of(pending_[i]), pending_[i].key);
}

}  // namespace kestrino
