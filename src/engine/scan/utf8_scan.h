#pragma once
// The UTF-8 mode's counter: characters instead of bytes, Unicode classes,
// and words cut from any script.
//
// A byte that does not belong to a well-formed sequence is one character of
// its own, neither significant nor a word character, as Python's
// surrogateescape decoder would give it. A sequence cut by the end of a
// block is kept and decoded with the next block, so that the blocks an
// entry is read in never change what is counted.
//
// The inner loop (utf8_scan_masks.h) classifies 64 bytes at a time with the
// byte mode's vector lookups, which below 128 give the classes of both
// modes, and decodes only the bytes of 128 and above.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/scan/byte_classes.h"
#include "engine/scan/byte_scan.h"
#include "engine/words/folded_key.h"

namespace kestrino {

struct Utf8Counts {
  int64_t chars = 0;
  int64_t significant = 0;
  int64_t lf = 0;
  int64_t cr = 0;
};

/// Receives the words that the UTF-8 cutter cuts, in order.
struct Utf8WordSink {
  void* context = nullptr;
  /// An ASCII word wholly inside the block being fed, its key already made.
  void (*ascii_word)(void* context, const uint8_t* bytes, size_t len, const FoldedKey& key) = nullptr;
  /// Any other word. `ascii`: every byte is ASCII. `in_block`: the word
  /// lies wholly in the block being fed, whose bytes outlive the call;
  /// else its bytes live only for the call.
  void (*word)(void* context, const uint8_t* bytes, size_t len, bool ascii, bool in_block) = nullptr;
  /// Optional: a word holding non-ASCII wholly inside the block being fed,
  /// with the folded key of its bytes, which the cutter makes while it
  /// cuts. Without it such a word goes to `word`.
  void (*caseless_word)(void* context, const uint8_t* bytes, size_t len, const FoldedKey& key) = nullptr;
};

/// Class bits of a character in the UTF-8 mode.
enum : uint8_t { kUtf8Significant = 1, kUtf8Word = 2 };

/// The class bits of the code point `cp` (a scalar value, not a surrogate).
uint8_t utf8_char_class(char32_t cp);

class Utf8Cutter {
 public:
  Utf8Cutter();
  explicit Utf8Cutter(ScanLevel level);
  Utf8Cutter(const Utf8Cutter&) = delete;
  Utf8Cutter& operator=(const Utf8Cutter&) = delete;

  /// Counts `size` bytes into `counts` and, when `sink` is not null, hands
  /// it the words that end in them. `entry_ends`: these are the entry's
  /// last bytes, as if end_entry(counts, sink, true) followed.
  void feed(const uint8_t* data, size_t size, Utf8Counts& counts, const Utf8WordSink* sink,
            bool entry_ends = false);

  /// The entry has no more bytes: a sequence left incomplete counts a
  /// character per byte, and the word still open is handed to `sink` when
  /// the entry was read `whole` (a read error drops it). Ready for the
  /// next entry then.
  void end_entry(Utf8Counts& counts, const Utf8WordSink* sink, bool whole);

  /// Whether a byte fed since the cutter was made, or since this was last
  /// asked, belongs to no well-formed sequence (a sequence that an entry's
  /// end leaves incomplete included); asking clears it.
  bool take_ill_formed() { return std::exchange(ill_formed_, false); }

 private:
  void take_pending(const uint8_t* data, size_t size, size_t& at, Utf8Counts& counts, const Utf8WordSink* sink);
  void close_word(const Utf8WordSink* sink);
  static void end_continued_word(void* self, const uint8_t* data, size_t len, bool ascii);

  Utf8ScanKernel kernel_;
  const Utf8WordSink* sink_ = nullptr;  ///< during feed()
  bool in_word_ = false;
  bool word_ascii_ = true;
  std::string word_;  ///< the open word's bytes from earlier blocks; empty when it began in this one
  uint8_t pending_[4] = {};
  size_t pending_len_ = 0;
  bool ill_formed_ = false;
};

/// Where a block of UTF-8 text read from `from` to `size` may be cut so
/// that a counter can start afresh after it: just after a character that
/// is not a word character when `words`, after any whole character else.
/// `from` must be where a character starts. Returns `from` when there is
/// no such place.
size_t utf8_cut_point(const uint8_t* bytes, size_t from, size_t size, bool words);

/// True when a part of a UTF-8 entry may start just after the byte `b`: an
/// ASCII byte is always a character of its own, so one outside the word
/// class ends any word.
inline bool utf8_part_cut_after(uint8_t b) { return b < 0x80 && !Is_word_char(b); }

}  // namespace kestrino
