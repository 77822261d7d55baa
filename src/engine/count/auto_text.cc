#include "engine/count/auto_text.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/scan/byte_classes.h"
#include "engine/dictionary/dictionary.h"
#include "engine/count/entry_read.h"
#include "engine/count/part_count.h"
#include "engine/count/run_control.h"
#include "engine/scan/utf8_kernel.h"
#include "engine/scan/windows_1252.h"

namespace kestrino {
namespace {

// Windows-1252 text is decoded this many bytes at a time, into a buffer
// of a fixed size, whatever the blocks it is fed in: small enough that an
// entry's buffer comes from the heap, not from pages of its own.
constexpr size_t kDecodeStep = 16 * 1024;

bool has_high_byte(const uint8_t* p) {
  uint64_t a, b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 8, 8);
  return ((a | b) & 0x8080808080808080ull) != 0;
}

}  // namespace

bool is_utf8_text(const uint8_t* data, size_t size) {
  size_t i = 0;
  while (i < size) {
    if (i + 16 <= size && !has_high_byte(data + i)) {
      i += 16;
      continue;
    }
    char32_t cp = 0;
    const int len = utf8_decode_at(data + i, size - i, cp);
    if (len <= 0) return false;
    i += static_cast<size_t>(len);
  }
  return true;
}

size_t auto_cut_point(const uint8_t* bytes, size_t from, size_t size, bool words) {
  for (size_t i = size; i > from; --i) {
    const uint8_t b = bytes[i - 1];
    if (b < 0x80 && (!words || !Is_word_char(b))) return i;
  }
  return from;
}

PassCounter::PassCounter(RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico, Reading reading,
                         ScanLevel level)
    : dico_(dico),
      decodes_(reading == Reading::windows_1252_text),
      decoded_(decodes_ ? new uint8_t[kDecodeStep * kWindows1252Utf8Growth] : nullptr),
      counter_(counters, words, nullptr, level,
               reading == Reading::windows_1252_bytes ? TextMode::windows_1252 : TextMode::utf_8) {}

void PassCounter::feed(const uint8_t* data, size_t size) {
  if (dico_) dico_->feed(data, size);
  if (!decodes_) {
    counter_.feed(data, size);
    return;
  }
  for (size_t at = 0; at < size; at += kDecodeStep) {
    const size_t step = std::min(kDecodeStep, size - at);
    counter_.feed(decoded_.get(), windows_1252_to_utf8(data + at, step, decoded_.get()));
  }
}

void PassCounter::end_entry(bool whole) { counter_.end_entry(whole); }

bool recount_as_windows_1252(const FileDescriptor& file, uint64_t begin, uint64_t end, RunCounters& counters,
                             Tlist_Mot* words, RunControl* control, Status& failure, const EntryReader& reader) {
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadBlock]);
  PassCounter counter(counters, words, nullptr, Reading::windows_1252_text);
  for (uint64_t at = begin; at < end;) {
    if (control && !control->checkpoint()) break;
    size_t got = 0;
    failure = reader.read_at(file, at, buffer.get(), std::min<uint64_t>(kReadBlock, end - at), got);
    if (!failure.ok()) {
      counter.end_entry(false);
      return false;
    }
    if (got == 0) break;  // the file shrank meanwhile
    counter.feed(buffer.get(), got);
    at += got;
  }
  // The range ends where a count may start afresh: no word is open.
  counter.end_entry(true);
  return true;
}

namespace {

// One entry counted on one thread: as UTF-8 until a byte shows it is not,
// its words kept in a tally of its own meanwhile; then as Windows-1252,
// the bytes counted before read again.
class AutoEntry {
 public:
  AutoEntry(const FileDescriptor& file, RunCounters& counters, Tlist_Mot* words, const EntryReader& reader)
      : file_(file), reader_(reader), counters_(counters), words_(words) {
    if (words_) trial_words_.emplace();
    trial_.emplace(trial_counters_, words_ ? &*trial_words_ : nullptr, nullptr, Reading::utf_8);
  }

  void feed(const uint8_t* data, size_t size) {
    if (trial_) {
      trial_->feed(data, size);
      if (trial_->take_ill_formed()) {
        give_up_trial();
        if (!failure_.ok()) return;
      }
    }
    if (!trial_) windows_1252_->feed(data, size);
    fed_ += size;
  }

  // `whole`: the entry was read to its end.
  void end(bool whole) {
    if (trial_) {
      trial_->end_entry(whole);
      if (!trial_->take_ill_formed()) {
        add_counters(counters_, trial_counters_);
        if (words_) words_->Take_all_of(*trial_words_);
        return;
      }
      // A sequence cut by the end of the entry: every byte was fed.
      give_up_trial();
      if (!failure_.ok()) return;
    }
    windows_1252_->end_entry(whole);
  }

  TextMode encoding() const { return trial_ ? TextMode::utf_8 : TextMode::windows_1252; }
  // The second read of the bytes counted before failed.
  const Status& failure() const { return failure_; }

 private:
  void give_up_trial() {
    trial_.reset();
    trial_words_.reset();
    windows_1252_.emplace(counters_, words_, nullptr, Reading::windows_1252_text);
    // Windows-1252 has no sequences for a block to cut: the bytes fed so
    // far give the same count whatever blocks they are read in again.
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadBlock]);
    for (uint64_t at = 0; at < fed_;) {
      size_t got = 0;
      failure_ = reader_.read_at(file_, at, buffer.get(), std::min<uint64_t>(kReadBlock, fed_ - at), got);
      if (!failure_.ok() || got == 0) break;
      windows_1252_->feed(buffer.get(), got);
      at += got;
    }
    if (!failure_.ok()) windows_1252_->end_entry(false);
  }

  const FileDescriptor& file_;
  const EntryReader& reader_;
  RunCounters& counters_;
  Tlist_Mot* words_;
  RunCounters trial_counters_;
  std::optional<Tlist_Mot> trial_words_;
  std::optional<PassCounter> trial_;
  std::optional<PassCounter> windows_1252_;
  uint64_t fed_ = 0;
  Status failure_;
};

}  // namespace

EntryOutcome count_entry_auto(const FileDescriptor& file, uint8_t* buffer, size_t block_size,
                              RunCounters& counters, Tlist_Mot* words, DictionaryMatcher* dico,
                              const std::function<void(uint64_t)>& progress, RunControl* control,
                              TextMode& encoding, const EntryReader& reader) {
  encoding = TextMode::utf_8;
  uint8_t* const first = buffer;
  std::unique_ptr<uint8_t[]> next;  // only for an entry of more than one block
  const auto go_on = [control] { return control == nullptr || control->checkpoint(); };
  uint64_t read_so_far = 0;
  // Reads up to `size` bytes into `buffer`; `got` 0 at the end, `failure`
  // set when it fails.
  Status failure;
  const auto read = [&](uint8_t* into, size_t size, size_t& got) {
    got = 0;
    failure = reader.read(file, into, size, got);
    if (!failure.ok()) return false;
    if (dico) dico->feed(into, got);
    read_so_far += got;
    if (got > 0 && progress) progress(read_so_far);
    return true;
  };
  const auto outcome = [&failure]() { return failure.ok() ? EntryOutcome{} : EntryOutcome{false, failure.message()}; };

  // An entry of one block, most of them, is known whole before it is
  // counted: the block is filled to the end of the entry, its kind looked
  // up, and it is counted once.
  size_t got_first = 0, got_next = 0;
  bool read_ok = true, stopped = false, ended = false;
  while (!ended && got_first < block_size) {
    if (!go_on()) {
      stopped = true;
      break;
    }
    size_t got = 0;
    read_ok = read(first + got_first, block_size - got_first, got);
    if (!read_ok) break;
    got_first += got;
    ended = got == 0;
  }
  if (ended && got_first == 0) return {};
  if (read_ok && !stopped && !ended) {
    next.reset(new uint8_t[block_size]);
    stopped = !go_on();
    if (!stopped) read_ok = read(next.get(), block_size, got_next);
  }
  if (!read_ok || stopped || ended || got_next == 0) {
    const bool whole = read_ok && !stopped;
    const Reading reading = is_utf8_text(first, got_first) ? Reading::utf_8 : Reading::windows_1252_text;
    encoding = encoding_of(reading);
    PassCounter counter(counters, words, nullptr, reading);
    counter.feed(first, got_first);
    counter.end_entry(whole);
    return outcome();
  }

  AutoEntry entry(file, counters, words, reader);
  const auto done = [&](bool whole) {
    entry.end(whole);
    encoding = entry.encoding();
    if (!entry.failure().ok()) failure = entry.failure();
    return outcome();
  };
  entry.feed(first, got_first);
  if (!entry.failure().ok()) return done(false);
  entry.feed(next.get(), got_next);
  for (;;) {
    if (!entry.failure().ok()) return done(false);
    if (!go_on()) return done(false);
    size_t got = 0;
    if (!read(first, block_size, got)) return done(false);
    if (got == 0) return done(true);
    entry.feed(first, got);
  }
}

EntryOutcome count_in_parts_auto(const FileDescriptor& file, unsigned threads, RunCounters& counters,
                                 Tlist_Mot* list_mots, const std::function<void(uint64_t)>& progress,
                                 RunControl* control, bool require_helper, TextMode& encoding,
                                 const EntryReader& reader) {
  uint64_t shown = 0;
  std::function<void(uint64_t)> forward;
  if (progress) {
    forward = [&](uint64_t bytes) {
      shown = std::max(shown, bytes);
      progress(shown);
    };
  }
  std::atomic<bool> ill_formed{false};
  const EntryOutcome trial = count_parts_as(file, threads, counters, list_mots, forward, control, require_helper,
                                            Reading::utf_8, &ill_formed, reader);
  if (!ill_formed.load()) {
    encoding = TextMode::utf_8;
    return trial;
  }
  encoding = TextMode::windows_1252;
  return count_parts_as(file, threads, counters, list_mots, forward, control, require_helper,
                        Reading::windows_1252_text, nullptr, reader);
}

}  // namespace kestrino
