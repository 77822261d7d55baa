#pragma once
// The one place where each text mode counts an entry's bytes and cuts its
// words. Every way of counting goes through it: one thread reading an entry
// whole, the parts of a large entry, and the pipeline's blocks. What is done
// with the words differs between them, so it lives in the sink: tallied at
// once, or recorded for a later merge in entry order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scan/byte_classes.h"
#include "engine/scan/byte_scan.h"
#include "engine/words/folded_key.h"
#include "engine/count/run_counters.h"
#include "engine/count/text_mode.h"
#include "engine/scan/utf8_scan.h"
#include "engine/words/word_tally.h"

namespace kestrino {

/// Adds `size` bytes scanned, with their byte classes `counts`, to `counters`.
inline void add_class_counts(RunCounters& counters, size_t size, const ClassCounts& counts) {
  counters.num_car += static_cast<int64_t>(size);
  counters.car_significatif += counts.significant;
  counters.num_LF += counts.lf;
  counters.num_CR += counts.cr;
}

/// Adds the counts of UTF-8 text `counts` to `counters`.
inline void add_utf8_counts(RunCounters& counters, const Utf8Counts& counts) {
  counters.num_car += counts.chars;
  counters.car_significatif += counts.significant;
  counters.num_LF += counts.lf;
  counters.num_CR += counts.cr;
}

/// Counts the bytes of one entry after another, fed in blocks, and hands
/// the words it cuts to a `Sink`, in the order they end; the sink counts
/// them, in batches if it likes. A sink has:
///   void word(const uint8_t* bytes, size_t len, const FoldedKey& key);
///     a word wholly inside the block being fed, tallied by its folded key;
///   void caseless_word(const uint8_t* bytes, size_t len, const FoldedKey& key);
///     a UTF-8 word holding non-ASCII, wholly inside the block being fed,
///     tallied by its caseless form; `key` is the folded key of its bytes,
///     made while it was cut, which finds the spellings met before;
///   void loose_word(std::string_view word, bool caseless);
///     a word begun in an earlier block, whose bytes live only for the call.
/// The bytes of the first two live as long as the block they were fed in.
/// The sink's members are called straight from the inner loops' callbacks,
/// where the compiler inlines them: no call through a pointer is added.
template <class Sink>
class WordCutter {
 public:
  /// `sink` null: no word is cut.
  WordCutter(Sink* sink, TextMode mode, ScanLevel level = best_scan_level())
      : sink_(sink), kernels_(scan_kernels(level)) {
    if (mode != TextMode::windows_1252) utf8_.emplace(level);
  }
  WordCutter(const WordCutter&) = delete;
  WordCutter& operator=(const WordCutter&) = delete;

  /// Counts `size` bytes into `counters`, all but the words, and hands the
  /// words that end in them to the sink. `entry_ends`: these are the
  /// entry's last bytes, read whole, as if end_entry(counters, true)
  /// followed.
  void feed(const uint8_t* data, size_t size, RunCounters& counters, bool entry_ends = false) {
    if (utf8_) {
      Utf8Counts counts;
      utf8_->feed(data, size, counts, sink_ ? &utf8_sink_ : nullptr, entry_ends);
      add_utf8_counts(counters, counts);
    } else {
      feed_bytes(data, size, counters, entry_ends);
    }
  }

  /// The entry has no more bytes. `whole`: it was read to its end, so the
  /// word still open is a word; else (a read that failed, a stop) it is
  /// dropped. In the UTF-8 mode a sequence left incomplete counts a
  /// character per byte either way. Ready for the next entry then.
  void end_entry(RunCounters& counters, bool whole) {
    if (utf8_) {
      Utf8Counts counts;
      utf8_->end_entry(counts, sink_ ? &utf8_sink_ : nullptr, whole);
      add_utf8_counts(counters, counts);
    } else {
      if (whole && in_word_ && sink_) sink_->loose_word(word_, false);
      in_word_ = false;
      word_.clear();
    }
  }

  /// In the UTF-8 mode: whether a byte fed since last asked belongs to no
  /// well-formed sequence (see Utf8Cutter::take_ill_formed()).
  bool take_ill_formed() { return utf8_ && utf8_->take_ill_formed(); }

 private:
  void feed_bytes(const uint8_t* data, size_t size, RunCounters& counters, bool entry_ends) {
    ClassCounts counts;
    if (!sink_) {
      kernels_.count(data, size, counts);
      add_class_counts(counters, size, counts);
      return;
    }
    const size_t open_word = kernels_.count_and_cut(data, size, counts, in_word_, byte_sink_);
    add_class_counts(counters, size, counts);
    if (!in_word_) return;
    const size_t len = size - open_word;
    if (!entry_ends) {  // the word goes on in the next block
      word_.append(reinterpret_cast<const char*>(data) + open_word, len);
      return;
    }
    if (word_.empty()) {
      sink_->word(data + open_word, len, folded_key_in(data, open_word, len, size));
    } else {
      word_.append(reinterpret_cast<const char*>(data) + open_word, len);
      sink_->loose_word(word_, false);
      word_.clear();
    }
    in_word_ = false;
  }

  static void on_word(void* self, const uint8_t* bytes, size_t len, const FoldedKey& key) {
    static_cast<WordCutter*>(self)->sink_->word(bytes, len, key);
  }

  // The block's first `len` bytes end the word carried from earlier blocks.
  static void on_word_end(void* self, const uint8_t* bytes, size_t len) {
    auto* cutter = static_cast<WordCutter*>(self);
    cutter->word_.append(reinterpret_cast<const char*>(bytes), len);
    cutter->sink_->loose_word(cutter->word_, false);
    cutter->word_.clear();
  }

  static void on_utf8_word(void* self, const uint8_t* bytes, size_t len, bool ascii, bool in_block) {
    auto* cutter = static_cast<WordCutter*>(self);
    if (!in_block) {
      cutter->sink_->loose_word(std::string_view(reinterpret_cast<const char*>(bytes), len), !ascii);
    } else if (ascii) {
      cutter->sink_->word(bytes, len, folded_key(bytes, len));
    } else {
      cutter->sink_->caseless_word(bytes, len, folded_key(bytes, len));
    }
  }

  static void on_caseless_word(void* self, const uint8_t* bytes, size_t len, const FoldedKey& key) {
    static_cast<WordCutter*>(self)->sink_->caseless_word(bytes, len, key);
  }

  Sink* sink_;
  const ScanKernels& kernels_;
  const WordSink byte_sink_{this, &on_word, &on_word_end};
  const Utf8WordSink utf8_sink_{this, &on_word, &on_utf8_word, &on_caseless_word};
  std::optional<Utf8Cutter> utf8_;  ///< only in the UTF-8 mode
  bool in_word_ = false;            ///< Windows-1252: the last byte fed is a word byte
  std::string word_;  ///< Windows-1252: the open word's bytes from earlier blocks; empty when none
};

}  // namespace kestrino
