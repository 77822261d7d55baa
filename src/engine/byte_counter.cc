#include "engine/byte_counter.h"

#include <memory>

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
    : counters_(counters),
      words_(words),
      dico_(dico),
      kernels_(scan_kernels(level)),
      sink_{this, &ByteCounter::take_word, &ByteCounter::end_open_word},
      utf8_sink_{this, &ByteCounter::take_word, &ByteCounter::take_utf8_word, &ByteCounter::take_caseless_word} {
  if (mode == TextMode::utf_8) utf8_ = std::make_unique<Utf8Cutter>(level);
}

void ByteCounter::feed(const uint8_t* data, size_t size) {
  if (dico_) dico_->feed(data, size);
  if (utf8_) {
    feed_utf8(data, size);
    return;
  }
  ClassCounts counts;
  if (words_) {
    const size_t open_word = kernels_.count_and_cut(data, size, counts, in_word_, sink_);
    flush_words();  // they point into this block
    if (in_word_) word_.append(reinterpret_cast<const char*>(data) + open_word, size - open_word);
  } else {
    kernels_.count(data, size, counts);
  }
  add_class_counts(counters_, size, counts);
}

void ByteCounter::finish() { end_entry(true); }

void ByteCounter::feed_utf8(const uint8_t* data, size_t size) {
  Utf8Counts counts;
  utf8_->feed(data, size, counts, words_ ? &utf8_sink_ : nullptr);
  if (words_) flush_words();  // they point into this block
  add_utf8_counts(counters_, counts);
}

void ByteCounter::end_entry(bool whole) {
  if (utf8_) {
    Utf8Counts counts;
    utf8_->end_entry(counts, words_ ? &utf8_sink_ : nullptr, whole);
    if (words_) flush_words();
    add_utf8_counts(counters_, counts);
    return;
  }
  if (!whole || !words_ || !in_word_) return;
  flush_words();  // keep the order of first appearance
  ++counters_.nb_mot;
  words_->Add_mot(word_);
  word_.clear();
  in_word_ = false;
}

void ByteCounter::take_utf8_word(void* self, const uint8_t* bytes, size_t len, bool ascii, bool in_block) {
  auto* counter = static_cast<ByteCounter*>(self);
  const std::string_view word(reinterpret_cast<const char*>(bytes), len);
  if (!in_block) {  // its bytes go with the call
    counter->flush_words();  // keep the order of first appearance
    ++counter->counters_.nb_mot;
    if (ascii) {
      counter->words_->Add_mot(word);
    } else {
      add_caseless_word(*counter->words_, word);
    }
    return;
  }
  if (ascii) {
    take_word(self, bytes, len, folded_key(bytes, len));
    return;
  }
  take_caseless_word(self, bytes, len, Tlist_Mot::spelling_hash(word));
}

void ByteCounter::take_caseless_word(void* self, const uint8_t* bytes, size_t len, uint64_t hash) {
  auto* counter = static_cast<ByteCounter*>(self);
  FoldedKey key;
  key.hash = hash;
  counter->words_->prefetch_spelling(hash);
  if (counter->pending_count_ >= kEntryLag) counter->prefetch_entry_of(counter->pending_[counter->pending_count_ - kEntryLag]);
  counter->pending_[counter->pending_count_++] = PendingWord{bytes, len, key, true};
  if (counter->pending_count_ == kPendingWords) counter->flush_words();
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
  counters_.nb_mot += static_cast<int64_t>(pending_count_);
  pending_count_ = 0;
}

void ByteCounter::take_word(void* self, const uint8_t* bytes, size_t len, const FoldedKey& key) {
  auto* counter = static_cast<ByteCounter*>(self);
  counter->words_->prefetch(key);
  // A few words later the slot has arrived and names the entry to load.
  if (counter->pending_count_ >= kEntryLag) counter->prefetch_entry_of(counter->pending_[counter->pending_count_ - kEntryLag]);
  counter->pending_[counter->pending_count_++] = PendingWord{bytes, len, key, false};
  if (counter->pending_count_ == kPendingWords) counter->flush_words();
}

void ByteCounter::end_open_word(void* self, const uint8_t* bytes, size_t len) {
  auto* counter = static_cast<ByteCounter*>(self);
  counter->flush_words();  // keep the order of first appearance
  counter->word_.append(reinterpret_cast<const char*>(bytes), len);
  ++counter->counters_.nb_mot;
  counter->words_->Add_mot(counter->word_);
  counter->word_.clear();
}

}  // namespace kestrino
