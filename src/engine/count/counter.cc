#include "engine/count/counter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/scan/byte_classes.h"
#include "engine/count/entry_counter.h"
#include "engine/scan/byte_scan.h"
#include "engine/words/caseless.h"
#include "engine/dictionary/dictionary.h"
#include "engine/dictionary/dictionary_automaton.h"
#include "engine/count/entry_read.h"
#include "engine/count/job_limits.h"
#include "engine/words/folded_key.h"
#include "engine/count/ordered_open.h"
#include "engine/count/part_count.h"
#include "engine/count/read_crew.h"
#include "engine/count/run_control.h"
#include "engine/base/thread_start.h"
#include "engine/scan/utf8_scan.h"
#include "engine/count/word_cutter.h"
#include "engine/count/auto_text.h"
#include "engine/scan/windows_1252.h"
#include "platform/ascii_case.h"

namespace kestrino {
namespace {

// The reads of one entry through `reader`, its bytes read ahead first
// (see read_entry_block()). Reads again from an offset go to the file, which
// the automatic mode keeps open when it reads ahead.
class AheadFirstReader final : public EntryReader {
 public:
  AheadFirstReader(const EntryReader& reader, OpenedEntry& entry) : reader_(reader), entry_(entry) {}

  Status read(const FileDescriptor&, uint8_t* buffer, size_t size, size_t& got) const override {
    return read_entry_block(reader_, entry_, buffer, size, got);
  }
  Status read_at(const FileDescriptor& file, uint64_t offset, uint8_t* buffer, size_t size,
                 size_t& got) const override {
    return reader_.read_at(file, offset, buffer, size, got);
  }

 private:
  const EntryReader& reader_;
  OpenedEntry& entry_;
};

// A dictionary walked on this many lanes or more walks each block in so
// many parts that one thread reading every block sets the pace: large
// entries are then read by a crew of kReadCrew threads, in blocks of
// kWideBlock, kWideRingExtra more of them in the ring, so that the parts
// are long and the lanes seldom wait on one another. 256 MB, 8 jobs, a
// one-line dictionary (load average 5): 338 to 388 ms one reader, 256 KiB
// blocks; 221 to 245 with a crew of 2 to 8 in those blocks; 127 with a
// crew of 4 in 1 MiB blocks. 1,000 words at 15 jobs (load 6): 180 ms with
// 4 readers, 2 MiB blocks and 4 more in the ring; 182 with 8 readers and
// 8 more; 186 in 1 MiB blocks.
constexpr unsigned kWideFromLanes = 3;
constexpr unsigned kReadCrew = 4;
constexpr size_t kWideBlock = size_t{2} << 20;
constexpr size_t kWideRingExtra = 4;
// The least a reader of the crew is handed: waking a thread costs some
// microseconds, about what copying this much takes.
constexpr size_t kLeastCrewPiece = 64 * 1024;

// Many small entries share a block; past this many they wait for the next,
// so that their results are not held back too long: entries counted ahead
// without words hold no bytes of a block, so this alone bounds them, and
// the caller's thread delivers the last block's after the lanes are done.
// -r over the tree row (20,000 small files, 15 processors, load 4.5 to 5,
// median of 11, four times): 63 to 77 ms with 4,096, 58 to 72 with 512 or
// 1,024.
constexpr size_t kMaxPiecesPerBlock = 1024;
// A block stands for entries counted ahead that hold up to so many blocks
// of memory, their words recorded included; the more entries a block
// stands for, the more of their words are gathered into one. -r --words
// over the tree row's 20,000 small files (15 processors, load 7.5): with
// 1, 294 ms and a peak of 51.5 MiB; with 4, 229 ms and 61.6 MiB, the
// peak of counting the entries in the ring alone (61.1 MiB).
constexpr size_t kAheadBlocks = 4;

// The bytes of one entry within a block, and what counting them gave.
struct Piece {
  size_t entry = 0;
  size_t begin = 0;
  size_t size = 0;
  bool last = false;  // the entry ends in this piece
  bool first = false;  // the entry begins in this piece
  EntryOutcome outcome;
  RunCounters counters;
  // The automatic mode: how the piece was counted, and, for an entry of
  // several pieces, the entry's file, read again if the entry turns out
  // to be Windows-1252 after pieces of it were counted as UTF-8.
  TextMode encoding = TextMode::utf_8;
  std::shared_ptr<const FileDescriptor> file;
  // Null, or the entry counted whole where it was opened: the piece then
  // holds no bytes of the block and stands for the entry in its place.
  std::shared_ptr<CountedAhead> ahead;
  // The entry was counted whole where it was opened, with no words to
  // tally: the piece holds no bytes of the block, only what counting it
  // gave, and its size.
  bool counted_ahead = false;
};

// A word that a counting thread cut: its place in its block and the key
// the tally looks it up by, made while cutting.
struct CutWord {
  size_t begin;
  FoldedKey key;
  bool caseless = false;    // a UTF-8 word holding non-ASCII: tallied by its caseless form
  bool decoded = false;     // its place is in the block's decoded bytes
};

// A word to add to the run's tally `times` times in one step.
struct TallyWord {
  const char* text;
  FoldedKey key;
  int64_t times;
  bool caseless;
};

struct Block {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
  size_t size = 0;
  std::vector<Piece> pieces;  // in entry order, laid end to end
  std::vector<CutWord> words;  // the words of every piece, in order
  // The automatic mode: the Windows-1252 pieces decoded to UTF-8, end to end.
  std::vector<uint8_t> decoded;
  bool counted = false;
  // The parts of the block after the first, each walked by the dictionary
  // lane that took it (see walk_parts()): the next to take, and how many
  // are walked.
  std::vector<DictionaryAutomaton::LanePart> dico_parts;
  unsigned dico_parts_taken = 1;
  unsigned dico_parts_walked = 0;
  bool holds_ahead = false;  // a piece stands for an entry counted ahead
  // Where pieces stand for entries counted ahead, the words of all its
  // pieces, each distinct one once, in order of first appearance (but in
  // the automatic mode, whose entries of several pieces keep their words
  // apart until they are known to be UTF-8).
  std::vector<TallyWord> tally;

  void make_room(size_t wanted) {
    if (capacity >= wanted) return;
    std::unique_ptr<uint8_t[]> grown(new uint8_t[wanted]);
    std::memcpy(grown.get(), bytes.get(), size);
    bytes = std::move(grown);
    capacity = wanted;
  }
};

}  // namespace

// An entry counted on its lane: a block of its own, one piece long.
struct CountedAhead {
  Block block;
};

namespace {

// The sink of the word cutter on a counting thread: records each word's
// place and key in its block, for the merge to tally in entry order.
class WordRecorder {
 public:
  explicit WordRecorder(Block& block) : block_(block), base_(block.bytes.get()) {}

  /// The words from now on are cut from `base`, the block's decoded bytes
  /// when `decoded`.
  void cut_from(const uint8_t* base, bool decoded) {
    base_ = base;
    decoded_ = decoded;
  }

  void word(const uint8_t* bytes, size_t, const FoldedKey& key) {
    block_.words.push_back(CutWord{place_of(bytes), key, false, decoded_});
  }
  void caseless_word(const uint8_t* bytes, size_t, const FoldedKey& key) {
    block_.words.push_back(CutWord{place_of(bytes), key, true, decoded_});
  }
  // Never called: a piece begins outside any word, so each word it cuts
  // lies in the block.
  void loose_word(std::string_view, bool) {}

 private:
  size_t place_of(const uint8_t* bytes) const { return static_cast<size_t>(bytes - base_); }

  Block& block_;
  const uint8_t* base_;
  bool decoded_ = false;
};

// Where a full block may end: just after its last byte that is not a word
// byte, searched back to `from`; `from` itself when there is none.
size_t after_last_word_boundary(const uint8_t* bytes, size_t from, size_t size) {
  for (size_t i = size; i > from; --i) {
    if (!Is_word_char(bytes[i - 1])) return i;
  }
  return from;
}

// Counts the pieces of a block and records their words: on a counting
// thread, or on the lane that opened an entry read whole ahead. One per
// thread.
class BlockCount {
 public:
  /// `ill_formed_entry`: the number + 1 of the latest entry of several
  /// pieces found not to be UTF-8 (the automatic mode), shared by the
  /// threads that count the pieces of one run.
  BlockCount(const Counter::Setup& setup, std::atomic<uint64_t>& ill_formed_entry)
      : setup_(setup), ill_formed_entry_(ill_formed_entry) {}

  // A piece begins where a character does, outside any word, and, unless
  // its entry ends in it, ends just after a character outside words (in
  // the UTF-8 mode maybe a sequence that only the next byte showed
  // ill-formed). So every word of a piece ends inside it, bar the last
  // piece's last word, which is the entry's when the entry was read whole
  // to there and is dropped when reading it failed. Each piece then starts
  // the cutter afresh.
  void count(Block& block) {
    block.words.clear();
    block.decoded.clear();
    WordRecorder recorder(block);
    WordCutter<WordRecorder> cutter(cuts_words() ? &recorder : nullptr, setup_.mode);
    block.tally.clear();
    for (Piece& piece : block.pieces) {
      if (piece.ahead || piece.counted_ahead) continue;
      piece.counters = RunCounters{};
      const size_t before = block.words.size();
      const bool whole = !piece.last || piece.outcome.readable;
      if (setup_.mode == TextMode::automatic && !count_piece_auto(block, piece, cutter, recorder)) {
        if (!whole) cutter.end_entry(piece.counters, false);
        piece.counters.nb_mot = static_cast<int64_t>(block.words.size() - before);
        continue;
      }
      cutter.feed(block.bytes.get() + piece.begin, piece.size, piece.counters, whole);
      if (!whole) cutter.end_entry(piece.counters, false);
      piece.counters.nb_mot = static_cast<int64_t>(block.words.size() - before);
    }
    if (cuts_words() && block.holds_ahead && setup_.mode != TextMode::automatic) gather_words(block);
  }


 private:
  // Fills block.tally from the words of every piece, in order: a tree of
  // small files has the merge, on one thread, add each distinct word of a
  // block once rather than every word. A word's count is the same, and so
  // are the order in which words first appear and their first spellings.
  // -r --words over 20,000 small files: the merge took 44% of the run's
  // processor time, nearly all of it adding words one by one.
  void gather_words(Block& block) {
    size_t words = block.words.size();
    for (const Piece& piece : block.pieces) {
      if (piece.ahead) words += piece.ahead->block.words.size();
    }
    size_t slots = 64;
    while (slots < 2 * words) slots *= 2;
    slots_.assign(slots, 0);
    size_t word = 0;  // the piece's first in block.words
    for (const Piece& piece : block.pieces) {
      if (piece.ahead) {
        const Block& alone = piece.ahead->block;
        for (const CutWord& cut : alone.words) gather(block.tally, alone, cut, slots - 1);
        continue;
      }
      const size_t end = word + static_cast<size_t>(piece.counters.nb_mot);
      for (; word < end; ++word) gather(block.tally, block, block.words[word], slots - 1);
    }
  }

  void gather(std::vector<TallyWord>& tally, const Block& from, const CutWord& cut, size_t mask) {
    const char* text = reinterpret_cast<const char*>(from.bytes.get()) + cut.begin;
    const FoldedKey& key = cut.key;
    for (size_t s = key.hash & mask;; s = (s + 1) & mask) {
      uint32_t& slot = slots_[s];
      if (slot == 0) {
        tally.push_back(TallyWord{text, key, 1, cut.caseless});
        slot = static_cast<uint32_t>(tally.size());
        return;
      }
      TallyWord& known = tally[slot - 1];
      // Equal as the tally tells words apart: a-z folded.
      if (known.key.len == key.len && known.key.lo == key.lo && known.key.hi == key.hi &&
          known.caseless == cut.caseless &&
          (key.len <= 16 || ascii_iequal(std::string_view(known.text + 16, key.len - 16),
                                         std::string_view(text + 16, key.len - 16)))) {
        ++known.times;
        return;
      }
    }
  }

  // The automatic mode: true when the piece is to be counted as UTF-8,
  // from the block's bytes. Else it is counted here as Windows-1252, from
  // its bytes decoded. A piece begins and ends where a count of either
  // kind may start afresh; an entry of several pieces is Windows-1252 as
  // soon as one of them is not UTF-8, which the threads counting its
  // later pieces learn from ill_formed_entry_.
  bool count_piece_auto(Block& block, Piece& piece, WordCutter<WordRecorder>& cutter, WordRecorder& recorder) {
    const uint8_t* bytes = block.bytes.get() + piece.begin;
    const bool alone = piece.first && piece.last;
    const bool known = !alone && ill_formed_entry_.load(std::memory_order_relaxed) == piece.entry + 1;
    recorder.cut_from(block.bytes.get(), false);
    if (!known && is_utf8_text(bytes, piece.size)) {
      piece.encoding = TextMode::utf_8;
      return true;
    }
    piece.encoding = TextMode::windows_1252;
    if (!alone) {
      uint64_t seen = ill_formed_entry_.load(std::memory_order_relaxed);
      while (seen < piece.entry + 1 &&
             !ill_formed_entry_.compare_exchange_weak(seen, piece.entry + 1, std::memory_order_relaxed)) {
      }
    }
    const size_t at = block.decoded.size();
    block.decoded.resize(at + piece.size * kWindows1252Utf8Growth);
    const size_t len = windows_1252_to_utf8(bytes, piece.size, block.decoded.data() + at);
    block.decoded.resize(at + len);
    recorder.cut_from(block.decoded.data(), true);
    cutter.feed(block.decoded.data() + at, len, piece.counters, !piece.last || piece.outcome.readable);
    return false;
  }

  bool cuts_words() const { return setup_.list_mots != nullptr; }

  const Counter::Setup& setup_;
  std::atomic<uint64_t>& ill_formed_entry_;
  std::vector<uint32_t> slots_;  // gather_words()'s index: a word of block.tally + 1, or 0
};

class Pipeline {
 public:
  Pipeline(const Counter::Setup& setup, const NextEntry& next, const EntryCounted& counted,
           const EntryProgress& progress)
      : setup_(setup),
        next_(next),
        counted_(counted),
        progress_(progress),
        lanes_(setup.dico ? dictionary_lanes(setup.dico->lanes()) : 1),
        wide_(lanes_ >= kWideFromLanes && setup.list_mots == nullptr),
        block_size_(setup.block_size != kChosenBlock ? setup.block_size : wide_ ? kWideBlock : kReadBlock),
        ring_(setup.jobs + 2 + (wide_ ? kWideRingExtra : 0)) {}

  /// Merges entry `index`, counted ahead, as the run's next, without the
  /// threads of run(): for a count on the caller's thread.
  void merge_counted_ahead(CountedAhead& ahead, size_t index) {
    ahead.block.pieces.front().entry = index;
    merge_block(ahead.block);
  }

  /// Counts every entry of `next`. False, before any entry is taken, when
  /// the threads it needs cannot be started.
  bool run() {
    // The counting threads first and the reading thread last: until that
    // one starts, no entry is taken, so a run short of threads can still
    // count every entry some other way.
    std::vector<std::thread> threads;
    bool started = true;
    try {
      for (unsigned i = 0; i < setup_.jobs; ++i) {
        threads.push_back(start_thread([this] { guarded([this] { count_blocks(); }); }));
      }
    } catch (const ThreadStartError&) {
      started = !threads.empty();  // fewer counting threads do the same work
    }
    try {
      // More dictionary lanes, where there are processors to spare: the
      // matcher is then often the slowest part of the run.
      if (started && setup_.dico) {
        try {
          for (unsigned lane = 1; lane < lanes_; ++lane) {
            threads.push_back(start_thread([this, lane] { guarded([this, lane] { match_parts(lane); }); }));
            ++dico_lanes_;
          }
        } catch (const ThreadStartError&) {  // fewer lanes walk the same parts
        }
        threads.push_back(start_thread([this] { guarded([this] { match_blocks(); }); }));
        if (wide_) {
          crew_ = std::make_unique<ReadCrew>(*setup_.reader, kLeastCrewPiece);
          if (crew_->start(kReadCrew - 1) == 0) crew_.reset();
        }
      }
      if (started) threads.push_back(start_thread([this] { guarded([this] { read_entries(); }); }));
    } catch (const ThreadStartError&) {
      started = false;
    }
    if (started) {
      guarded([this] { merge_blocks(); });
    } else {
      std::lock_guard lock(mutex_);
      stop_ = true;
      work_ready_.notify_all();
      block_published_.notify_all();
    }
    for (std::thread& t : threads) t.join();
    if (failure_) std::rethrow_exception(failure_);
    return started;
  }

 private:
  template <class Work>
  void guarded(Work&& work) {
    try {
      work();
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      stop_ = true;
      slot_free_.notify_all();
      work_ready_.notify_all();
      block_counted_.notify_all();
      block_published_.notify_all();
      part_walked_.notify_all();
    }
  }

  Block& slot(uint64_t seq) { return ring_[seq % ring_.size()]; }
  bool cuts_words() const { return setup_.list_mots != nullptr; }
  bool may_go_on() const { return setup_.control == nullptr || setup_.control->checkpoint(); }

  // --- The reading thread -------------------------------------------------

  void read_entries() {
    if (!take_next_block()) return;
    OpenedEntry opened;
    for (size_t i = 0; may_go_on() && next_(opened); ++i) {
      if (!read_entry(i, opened)) return;
      opened = OpenedEntry{};
      const bool full =
          filling_->pieces.size() >= kMaxPiecesPerBlock || ahead_bytes_ >= kAheadBlocks * block_size_;
      if (full && !pass_on_block(filling_->size, false)) return;
    }
    if (!filling_->pieces.empty()) publish();
    std::lock_guard lock(mutex_);
    reading_done_ = true;
    work_ready_.notify_all();
    block_counted_.notify_all();
    block_published_.notify_all();
  }

  // Waits until the ring slot of the next block is free. False once stopped.
  bool take_next_block() {
    std::unique_lock lock(mutex_);
    slot_free_.wait(lock, [this] { return stop_ || next_seq_ < released() + ring_.size(); });
    if (stop_) return false;
    lock.unlock();
    filling_ = &slot(next_seq_);
    if (filling_->capacity != block_size_) {  // back to size after a very long word
      filling_->bytes.reset(new uint8_t[block_size_]);
      filling_->capacity = block_size_;
    }
    filling_->size = 0;
    filling_->pieces.clear();
    filling_->counted = false;
    filling_->holds_ahead = false;
    word_bytes_from_ = 0;
    ahead_bytes_ = 0;
    return true;
  }

  void publish() {
    std::lock_guard lock(mutex_);
    work_.push_back(next_seq_);
    published_ = ++next_seq_;
    work_ready_.notify_one();
    block_published_.notify_all();  // every dictionary lane
  }

  Piece& start_piece(size_t entry) {
    Piece& piece = filling_->pieces.emplace_back();
    piece.entry = entry;
    piece.begin = filling_->size;
    return piece;
  }

  // Without words, an entry counted ahead is its counters alone: they are
  // taken into the piece here, and the entry's block goes on this thread,
  // not on the caller's, which delivers every entry in turn and sets the
  // pace of a tree of small files, and ended the run freeing the blocks
  // of the last ring. -r over the tree row (20,000 small files, 15
  // processors, load 2, median of 11, four times): 72 to 77 ms, against
  // 75 to 84 when the caller's thread took the counters from the block.
  static void take_counted_ahead(Piece& piece, const CountedAhead& counted) {
    const Piece& alone = counted.block.pieces.front();
    piece.size = alone.size;
    piece.outcome = alone.outcome;
    piece.counters = alone.counters;
    piece.encoding = alone.encoding;
    piece.counted_ahead = true;
  }

  // Reads entry i into blocks. False once stopped.
  bool read_entry(size_t i, OpenedEntry& opened) {
    if (opened.counted) {
      Piece& piece = start_piece(i);
      piece.last = piece.first = true;
      if (!cuts_words()) {
        take_counted_ahead(piece, *opened.counted);
        return true;
      }
      piece.ahead = std::move(opened.counted);
      piece.ahead->block.pieces.front().entry = i;
      filling_->holds_ahead = true;
      ahead_bytes_ += opened.counted_bytes;
      return true;
    }
    if (!opened.is_open()) {
      Piece& piece = start_piece(i);
      piece.last = piece.first = true;
      piece.outcome = std::move(opened.outcome);
      return true;
    }
    entry_file_.reset();
    // The pieces share the entry's file through the entry they are read
    // from, whose bytes read ahead come first.
    OpenedEntry* entry = &opened;
    if (setup_.mode == TextMode::automatic) {
      auto shared = std::make_shared<OpenedEntry>(std::move(opened));
      entry = shared.get();
      entry_file_ = std::shared_ptr<FileDescriptor>(shared, &shared->file);
    }
    start_piece(i).first = true;
    EntryBytes bytes{*entry};
    for (;;) {
      // A carried word can fill the next block too: make room until there is.
      while (filling_->size == filling_->capacity) {
        if (!make_room_for_more()) return false;
      }
      Block& block = *filling_;
      // Stopped: the entry ends where it was read to, the bytes a lane read
      // ahead of it included.
      if (!may_go_on() && !holds_unread_ahead(*entry)) {
        block.pieces.back().last = true;
        return true;
      }
      size_t got = 0;
      const Status read = read_block_of(bytes, block.bytes.get() + block.size, block.capacity - block.size, got);
      Piece& piece = block.pieces.back();
      if (!read.ok() || got == 0) {
        piece.last = true;
        if (!read.ok()) piece.outcome = EntryOutcome{false, read.message()};
        return true;
      }
      block.size += got;
      piece.size += got;
    }
  }

  static bool holds_unread_ahead(const OpenedEntry& entry) {
    return entry.ahead != nullptr && entry.ahead->taken < entry.ahead->size;
  }

  // An entry being read, and how far.
  struct EntryBytes {
    OpenedEntry& entry;
    uint64_t read = 0;
    bool spread = false;  // read by the crew, from `read` on: the file's position is left behind
  };

  // The entry's next bytes: through the crew, when there is one, once its
  // bytes read ahead are taken.
  Status read_block_of(EntryBytes& bytes, uint8_t* buffer, size_t size, size_t& got) {
    Status status;
    if (!bytes.spread && (!crew_ || bytes.entry.ahead != nullptr)) {
      status = read_entry_block(*setup_.reader, bytes.entry, buffer, size, got);
    } else {
      bytes.spread = true;
      status = crew_->read_at(bytes.entry.file, bytes.read, buffer, size, got);
    }
    if (status.ok()) bytes.read += got;
    return status;
  }

  // The block is full while an entry is being read: passes it on up to a
  // place where the entry may be cut and carries the rest into the next
  // block, or, when a single word fills it, grows it. False once stopped.
  bool make_room_for_more() {
    Block& block = *filling_;
    const size_t piece_begin = block.pieces.back().begin;
    size_t cut = block.size;
    if (setup_.mode == TextMode::utf_8) {
      // The block doubles each time nothing is found, so searching it
      // whole again stays linear.
      cut = utf8_cut_point(block.bytes.get(), piece_begin, block.size, cuts_words());
    } else if (setup_.mode == TextMode::automatic) {
      cut = auto_cut_point(block.bytes.get(), piece_begin, block.size, cuts_words());
    } else if (cuts_words()) {
      // Bytes before `word_bytes_from_` were searched already: a long word
      // is searched once, however many times the block fills.
      const size_t from = std::max(piece_begin, word_bytes_from_);
      cut = after_last_word_boundary(block.bytes.get(), from, block.size);
      if (cut == from) cut = piece_begin;  // no boundary since the piece began
      word_bytes_from_ = block.size;
    }
    if (cut == 0) {
      // Doubling keeps the copies of a word that fills many blocks linear.
      block.make_room(block.capacity + std::max(block.capacity, block_size_));
      return true;
    }
    return pass_on_block(cut, true);
  }

  // Publishes the block's first `cut` bytes and starts the next block with
  // the rest, which belongs to the entry being read. `entry_goes_on`: that
  // entry has more to read, so the next block starts a piece of it.
  bool pass_on_block(size_t cut, bool entry_goes_on) {
    Block& block = *filling_;
    const size_t entry = block.pieces.back().entry;
    carry_.assign(block.bytes.get() + cut, block.bytes.get() + block.size);
    bool carries_first = false;  // the entry's first piece moves on whole
    if (entry_goes_on) block.pieces.back().file = entry_file_;
    if (!carry_.empty()) {
      Piece& piece = block.pieces.back();
      piece.size -= carry_.size();
      if (piece.size == 0) {
        carries_first = piece.first;
        block.pieces.pop_back();
      }
    }
    block.size = cut;
    publish();
    if (!take_next_block()) return false;
    if (entry_goes_on) {
      Piece& piece = start_piece(entry);
      piece.first = carries_first;
      piece.file = entry_file_;
      filling_->make_room(carry_.size());  // the carry may outgrow a block after a long word
      if (!carry_.empty()) std::memcpy(filling_->bytes.get(), carry_.data(), carry_.size());
      filling_->size = piece.size = carry_.size();
      // The carry follows the block's last word boundary: word bytes only.
      word_bytes_from_ = carry_.size();
    }
    return true;
  }

  // --- The counting threads -----------------------------------------------

  void count_blocks() {
    BlockCount block_count(setup_, ill_formed_entry_);  // this thread's own
    for (;;) {
      uint64_t seq;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [this] { return stop_ || !work_.empty() || reading_done_; });
        if (stop_ || work_.empty()) return;
        seq = work_.front();
        work_.pop_front();
      }
      block_count.count(slot(seq));
      std::lock_guard lock(mutex_);
      slot(seq).counted = true;
      if (seq == merged_) block_counted_.notify_one();
    }
  }

  // --- The dictionary thread ----------------------------------------------

  // The first lane: feeds each block's first part to the matcher, walks
  // the parts no other lane took, and joins them all in stream order.
  void match_blocks() {
    setup_.dico->prepare();
    DictionaryAutomaton* const automaton = setup_.dico->splittable();
    if (automaton != nullptr) automaton->make_lanes(dico_lanes_, setup_.dico->least_part());
    {
      std::lock_guard lock(mutex_);
      // Sized before any lane walks: each part's results are then written
      // by the lane that took it alone.
      if (automaton != nullptr) {
        for (Block& block : ring_) block.dico_parts.resize(automaton->lanes() - 1);
      }
      dico_ready_ = true;
      block_published_.notify_all();
    }
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        block_published_.wait(lock, [this] { return stop_ || matched_ < published_ || reading_done_; });
        if (stop_ || matched_ == published_) return;
      }
      Block& block = slot(matched_);
      const unsigned parts = parts_of(block);
      setup_.dico->feed(block.bytes.get(), DictionaryAutomaton::part_begin(block.size, 1, parts));
      if (parts > 1) {
        std::unique_lock lock(mutex_);
        walk_parts(block, parts, 0, lock);
        part_walked_.wait(lock, [&] { return stop_ || block.dico_parts_walked == parts - 1; });
        if (stop_) return;
        lock.unlock();
        for (unsigned part = 1; part < parts; ++part) {
          automaton->join_part(block.dico_parts[part - 1], DictionaryAutomaton::part_begin(block.size, part + 1, parts) -
                                                              DictionaryAutomaton::part_begin(block.size, part, parts));
        }
      }
      std::lock_guard lock(mutex_);
      block.dico_parts_taken = 1;
      block.dico_parts_walked = 0;
      ++matched_;
      slot_free_.notify_one();
    }
  }

  // The parts a block is walked in: as many as the lanes that have
  // counters of their own, or one when the matcher is not an automaton
  // alone.
  unsigned parts_of(const Block& block) const {
    const DictionaryAutomaton* automaton = setup_.dico->splittable();
    return automaton == nullptr ? 1 : automaton->parts_of(block.size);
  }

  // Takes the block's parts no lane took yet, one at a time, and walks
  // each on lane `lane`, from the root a line's length early. The block is
  // not joined, nor its slot reused, before every part taken is walked.
  void walk_parts(Block& block, unsigned parts, unsigned lane, std::unique_lock<std::mutex>& lock) {
    DictionaryAutomaton* const automaton = setup_.dico->splittable();
    while (block.dico_parts_taken < parts) {
      const unsigned part = block.dico_parts_taken++;
      lock.unlock();
      const size_t begin = DictionaryAutomaton::part_begin(block.size, part, parts);
      automaton->walk_part(lane, block.bytes.get() + begin, std::min(begin, automaton->longest()),
                           DictionaryAutomaton::part_begin(block.size, part + 1, parts) - begin,
                           block.dico_parts[part - 1]);
      lock.lock();
      if (++block.dico_parts_walked == parts - 1) part_walked_.notify_one();
    }
  }

  // Lane `lane` from the second on: takes the parts left in the earliest
  // block not yet matched that has any, then in the next ones, beside the
  // other lanes. A lane that is slow or waits for a processor leaves its
  // share to the others.
  void match_parts(unsigned lane) {
    std::unique_lock lock(mutex_);
    block_published_.wait(lock, [this] { return stop_ || dico_ready_; });
    if (stop_) return;
    const DictionaryAutomaton* const automaton = setup_.dico->splittable();
    if (automaton == nullptr || lane >= automaton->lanes()) return;
    for (uint64_t seq = 0;; ++seq) {
      // Blocks before matched_ are joined and their slots may hold later
      // blocks; from matched_ on, a slot holds its block until joined.
      block_published_.wait(lock, [&] {
        seq = std::max(seq, matched_);
        return stop_ || seq < published_ || reading_done_;
      });
      if (stop_ || seq >= published_) return;
      Block& block = slot(seq);
      walk_parts(block, parts_of(block), lane, lock);
    }
  }

  // --- The caller's thread ------------------------------------------------

  void merge_blocks() {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        block_counted_.wait(lock, [this] {
          return stop_ || (merged_ < published_ && slot(merged_).counted) ||
                 (reading_done_ && merged_ == published_);
        });
        if (stop_ || merged_ == published_) return;
      }
      merge_block(slot(merged_));
      std::lock_guard lock(mutex_);
      ++merged_;
      slot_free_.notify_one();
    }
  }

  void merge_block(const Block& block) {
    if (setup_.mode == TextMode::automatic) {
      merge_block_auto(block);
      return;
    }
    if (cuts_words() && block.holds_ahead) {
      tally_gathered(block.tally, *setup_.list_mots);
    } else if (cuts_words()) {
      tally_words(block, 0, block.words.size(), *setup_.list_mots);
    }
    deliver_pieces(block);
  }

  // Adds up the pieces' counters and delivers each entry that ends.
  void deliver_pieces(const Block& block) {
    for (const Piece& piece : block.pieces) {
      if (piece.ahead) {
        deliver_pieces(piece.ahead->block);
        continue;
      }
      add_counters(entry_.counters, piece.counters);
      entry_bytes_ += piece.size;
      if (progress_ && piece.size > 0) progress_(piece.entry, entry_bytes_);
      if (!piece.last) continue;
      entry_.outcome = piece.outcome;
      entry_.encoding = setup_.mode;
      deliver(piece.entry);
    }
  }

  void deliver(size_t index) {
    close_entry(setup_.totals, entry_.counters);
    counted_(index, entry_);
    entry_ = CountedEntry{};
    entry_bytes_ = 0;
  }

  // The automatic mode. An entry of one piece was decided when counted. An
  // entry of several is counted as UTF-8, its words in a tally of its own,
  // until a piece is found Windows-1252: the pieces merged before are then
  // read again, and those counted as UTF-8 after are counted again here.
  void merge_block_auto(const Block& block) {
    size_t word = 0;  // the piece's first in block.words
    for (const Piece& piece : block.pieces) {
      if (piece.ahead) {
        merge_block_auto(piece.ahead->block);
        continue;
      }
      const size_t words = cuts_words() ? static_cast<size_t>(piece.counters.nb_mot) : 0;
      if (piece.first) auto_entry_ = AutoEntryMerge{};
      if (piece.first && piece.last) {
        if (words > 0) tally_words(block, word, word + words, *setup_.list_mots);
        add_counters(entry_.counters, piece.counters);
        entry_.encoding = piece.encoding;
      } else {
        merge_piece_auto(block, piece, word, words);
      }
      word += words;
      entry_bytes_ += piece.size;
      if (progress_ && piece.size > 0) progress_(piece.entry, entry_bytes_);
      if (!piece.last) continue;
      entry_.outcome = piece.outcome;
      if (!(piece.first && piece.last)) {
        if (!auto_entry_.ill_formed) {
          add_counters(entry_.counters, auto_entry_.counters);
          if (auto_entry_.words) setup_.list_mots->Take_all_of(*auto_entry_.words);
        }
        entry_.encoding = auto_entry_.ill_formed ? TextMode::windows_1252 : TextMode::utf_8;
        if (!auto_entry_.failure.ok() && entry_.outcome.readable) {
          entry_.outcome = EntryOutcome{false, auto_entry_.failure.message()};
        }
      }
      auto_entry_ = AutoEntryMerge{};
      deliver(piece.entry);
    }
  }

  void merge_piece_auto(const Block& block, const Piece& piece, size_t word, size_t words) {
    if (!auto_entry_.ill_formed && piece.encoding == TextMode::utf_8) {
      if (cuts_words()) {
        if (!auto_entry_.words) auto_entry_.words.emplace();
        tally_words(block, word, word + words, *auto_entry_.words);
      }
      add_counters(auto_entry_.counters, piece.counters);
      return;
    }
    if (!auto_entry_.ill_formed) {
      auto_entry_.ill_formed = true;
      auto_entry_.words.reset();
      auto_entry_.counters = RunCounters{};
      if (entry_bytes_ > 0) {
        recount_as_windows_1252(*piece.file, 0, entry_bytes_, entry_.counters, setup_.list_mots, setup_.control,
                                auto_entry_.failure, *setup_.reader);
      }
    }
    if (piece.encoding == TextMode::windows_1252) {
      if (words > 0) tally_words(block, word, word + words, *setup_.list_mots);
      add_counters(entry_.counters, piece.counters);
      return;
    }
    PassCounter counter(entry_.counters, setup_.list_mots, nullptr, Reading::windows_1252_text);
    counter.feed(block.bytes.get() + piece.begin, piece.size);
    counter.end_entry(!piece.last || piece.outcome.readable);
  }

  // Tallies the block's words [from, to) into `list` in order, loading the
  // slots of the words a few places ahead meanwhile: most lookups miss the
  // cache.
  void tally_words(const Block& block, size_t from, size_t to, Tlist_Mot& list) {
    constexpr size_t kAhead = 16;
    const CutWord* const words = block.words.data() + from;
    const size_t count = to - from;
    const auto prefetch = [&list](const CutWord& word) {
      if (word.caseless) {
        list.prefetch_spelling(word.key);
      } else {
        list.prefetch(word.key);
      }
    };
    for (size_t i = 0; i < kAhead && i < count; ++i) prefetch(words[i]);
    for (size_t i = 0; i < count; ++i) {
      if (i + kAhead < count) prefetch(words[i + kAhead]);
      const uint8_t* base = words[i].decoded ? block.decoded.data() : block.bytes.get();
      const char* text = reinterpret_cast<const char*>(base) + words[i].begin;
      const std::string_view word(text, words[i].key.len);
      if (words[i].caseless) {
        add_caseless_word(list, word, 1, words[i].key);
      } else {
        list.Add_mot(word, words[i].key);
      }
    }
  }

  // Adds the gathered words in order, loading the index slot of each a few
  // words ahead and then the entry that slot names, as EntryCounter does:
  // while the lanes stream the files through the caches, most of the
  // tally's lines are gone by the time the merge adds a block. -r --words
  // over 20,000 small files: with the slots alone loaded ahead, an add
  // took 140 ns on average, against 18 ns counting on one thread.
  void tally_gathered(const std::vector<TallyWord>& words, Tlist_Mot& list) {
    constexpr size_t kAhead = 16;
    constexpr size_t kEntryLag = 8;
    const auto prefetch = [&list](const TallyWord& word) {
      if (word.caseless) {
        list.prefetch_spelling(word.key);
      } else {
        list.prefetch(word.key);
      }
    };
    const auto prefetch_entry = [&list](const TallyWord& word) {
      if (word.caseless) {
        list.prefetch_spelling_entry(word.key);
      } else {
        list.prefetch_entry(word.key);
      }
    };
    for (size_t i = 0; i < kAhead && i < words.size(); ++i) prefetch(words[i]);
    for (size_t i = 0; i < kAhead - kEntryLag && i < words.size(); ++i) prefetch_entry(words[i]);
    for (size_t i = 0; i < words.size(); ++i) {
      if (i + kAhead < words.size()) prefetch(words[i + kAhead]);
      if (i + kAhead - kEntryLag < words.size()) prefetch_entry(words[i + kAhead - kEntryLag]);
      const TallyWord& word = words[i];
      const std::string_view text(word.text, word.key.len);
      if (word.caseless) {
        add_caseless_word(list, text, word.times, word.key);
      } else {
        list.Add_mot(text, word.key, word.times);
      }
    }
  }

  // Blocks both merged and matched, which both go in order: a prefix.
  uint64_t released() const { return setup_.dico ? std::min(merged_, matched_) : merged_; }

  const Counter::Setup& setup_;
  const NextEntry& next_;
  const EntryCounted& counted_;
  const EntryProgress& progress_;

  // The dictionary lanes wanted, the first included, and whether they are
  // enough to read large entries by a crew, in wide blocks: not when words
  // are cut, whose records grow with a block and whose merge sets the pace.
  const unsigned lanes_;
  const bool wide_;
  const size_t block_size_;
  std::vector<Block> ring_;  // block `seq` lives in ring_[seq % size]

  // Shared, under mutex_.
  std::mutex mutex_;
  std::condition_variable slot_free_, work_ready_, block_counted_, block_published_, part_walked_;
  std::deque<uint64_t> work_;  // published blocks not yet taken by a counting thread
  uint64_t published_ = 0;
  uint64_t merged_ = 0;
  uint64_t matched_ = 0;
  bool dico_ready_ = false;  // the dictionary's automaton is built
  bool reading_done_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;

  // The reading thread's own.
  uint64_t next_seq_ = 0;
  // The dictionary lanes started, the first included: set before the first
  // lane starts, read-only after.
  unsigned dico_lanes_ = 1;
  Block* filling_ = nullptr;
  // Shares the reads of large entries, when set before the reading thread
  // starts.
  std::unique_ptr<ReadCrew> crew_;
  // The memory held by the entries counted ahead that the filling block
  // stands for, their words included: the ring holds no more than so many
  // blocks of it.
  size_t ahead_bytes_ = 0;
  std::vector<uint8_t> carry_;
  // The automatic mode: the file of the entry being read, held by its
  // pieces when it has several (it lives in the entry's OpenedEntry, which
  // the file keeps alive; only the reading thread touches the rest).
  std::shared_ptr<FileDescriptor> entry_file_;
  // In the filling block, the bytes from the piece's start up to here hold
  // no word boundary (known once a full block was searched for one).
  size_t word_bytes_from_ = 0;

  // The number + 1 of the latest entry of several pieces found not to be
  // UTF-8 (automatic mode).
  std::atomic<uint64_t> ill_formed_entry_{0};

  // The caller's thread's own: the entry being merged.
  CountedEntry entry_;
  uint64_t entry_bytes_ = 0;
  // The automatic mode: an entry of several pieces while it is merged.
  struct AutoEntryMerge {
    bool ill_formed = false;        // a piece was not UTF-8: the entry is Windows-1252
    RunCounters counters;           // while not: the pieces' UTF-8 counts
    std::optional<Tlist_Mot> words;  // and their words
    Status failure;                 // reading the entry again failed
  };
  AutoEntryMerge auto_entry_;
};

// Without words, nothing reads an entry's bytes once it is counted: they
// go back on the lane that read them, which takes the same room again for
// its next entry, rather than on the thread that merges it, which would
// free them into the lane's memory under its lock while the lane grows
// more. -r over the tree row (20,000 small files, 15 processors, load
// 9, median of 9): 121 ms with the bytes held to the merge, 107 without;
// the heap of each lane grew a page at a time, 2,585 mprotect calls a run
// against 1,411. Once the reading thread frees the entry's block, 71 ms
// against 79 to 81 with the bytes freed there (load 5.4).
void release_bytes(Block& block) {
  block.bytes.reset();
  block.capacity = 0;
}

// On the lane that opened it: counts an entry read whole ahead into a
// block of its own, which the merge takes in the entry's turn. An entry
// with more to read is left to be read in order.
void count_ahead(const Counter::Setup& setup, OpenedEntry& entry) {
  if (!entry.ahead || (!entry.ahead->at_end && entry.ahead->failure.ok())) return;
  ReadAheadBytes& ahead = *entry.ahead;
  auto counted = std::make_shared<CountedAhead>();
  Block& block = counted->block;
  block.bytes = std::move(ahead.bytes);
  block.capacity = block.size = ahead.size;
  Piece& piece = block.pieces.emplace_back();
  piece.size = ahead.size;
  piece.first = piece.last = true;
  if (!ahead.failure.ok()) piece.outcome = EntryOutcome{false, ahead.failure.message()};
  std::atomic<uint64_t> alone{0};  // an entry of one piece: never read
  BlockCount(setup, alone).count(block);
  block.counted = true;
  if (setup.list_mots == nullptr) release_bytes(block);
  entry.counted_bytes =
      block.capacity + block.words.capacity() * sizeof(CutWord) + block.decoded.capacity();
  entry.ahead.reset();
  // The automatic mode kept it open to read it again: counted whole, it is not.
  entry.file = FileDescriptor();
  entry.counted = std::move(counted);
}

}  // namespace

void Counter::run(const EntrySource& source, const EntryCounted& counted, const EntryProgress& progress) {
  ReadAheadOptions ahead;
  ahead.keep_open = setup_.mode == TextMode::automatic;  // it may read an entry again from its start
  ahead.reader = setup_.reader;
  ahead.control = setup_.control;
  // The dictionary must see every byte in order: its runs are counted in
  // the pipeline, beside it.
  if (!setup_.dico) ahead.on_lane = [this](OpenedEntry& entry) { count_ahead(setup_, entry); };
  OrderedOpen open(setup_.jobs == 1 ? 1 : setup_.lanes, source.take, source.open, ahead);
  run([&open](OpenedEntry& entry) { return open.next(entry); }, counted, progress);
}

Counter::Counter(RunCounters& totals, Tlist_Mot* list_mots, DictionaryMatcher* dico,
                                 unsigned jobs, size_t block_size, uint64_t part_size)
    : setup_{totals,
             list_mots,
             dico,
             std::max(jobs, 1u),
             block_size,
             std::max<uint64_t>(part_size, 1),
             nullptr,
             false} {}

void Counter::run(const NextEntry& next, const EntryCounted& counted,
                          const EntryProgress& progress) {
  // One job is the caller's thread alone: nothing to share the blocks with.
  if (setup_.jobs == 1 && !setup_.require_worker) {
    count_here(0, next, counted, progress);
    return;
  }
  // The entries go through the pipeline in stretches, each up to the next
  // entry worth counting in parts, which is counted on its own in between.
  size_t first = 0;  // the number of the stretch's first entry
  for (;;) {
    size_t opened = 0;
    OpenedEntry large;
    unsigned parts = 1;
    const NextEntry stretch = [&](OpenedEntry& entry) {
      if (!next(entry)) return false;
      parts = parts_for(entry);
      if (parts > 1) {
        large = std::move(entry);
        return false;
      }
      ++opened;
      return true;
    };
    const EntryCounted shifted_counted = [&](size_t i, const CountedEntry& entry) { counted(first + i, entry); };
    EntryProgress shifted_progress;
    if (progress) shifted_progress = [&](size_t i, uint64_t bytes) { progress(first + i, bytes); };
    if (!Pipeline(setup_, stretch, shifted_counted, shifted_progress).run()) {
      if (setup_.require_worker) throw ThreadStartError("cannot start a thread to count on");
      count_here(first, next, counted, progress);
      return;
    }
    first += opened;
    if (parts == 1) return;
    count_large(first++, large, parts, counted, progress);
  }
}

unsigned Counter::parts_for(const OpenedEntry& entry) const {
  // The dictionary matcher must see every byte in order: such runs keep
  // to the pipeline, where it reads beside the counting.
  if (setup_.dico || setup_.jobs == 1 || !entry.file.is_open()) return 1;
  return parts_worth(entry.size, setup_.part_jobs != 0 ? setup_.part_jobs : setup_.jobs, setup_.part_size);
}

void Counter::count_large(size_t index, const OpenedEntry& entry, unsigned parts,
                                  const EntryCounted& counted, const EntryProgress& progress) {
  CountedEntry result;
  std::function<void(uint64_t)> on_bytes;
  if (progress) on_bytes = [&](uint64_t bytes) { progress(index, bytes); };
  result.outcome = count_in_parts(entry.file, parts, result.counters, setup_.list_mots, on_bytes, setup_.control,
                                  setup_.require_worker, setup_.mode, &result.encoding, *setup_.reader);
  close_entry(setup_.totals, result.counters);
  counted(index, result);
}

void Counter::count_here(size_t first, const NextEntry& next, const EntryCounted& counted,
                                 const EntryProgress& progress) {
  const size_t block_size = setup_.block_size == kChosenBlock ? kReadBlock : setup_.block_size;
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[block_size]);
  std::optional<Pipeline> merger;
  OpenedEntry entry;
  for (size_t index = first; (!setup_.control || setup_.control->checkpoint()) && next(entry);
       ++index, entry = OpenedEntry{}) {
    if (const unsigned parts = parts_for(entry); parts > 1) {
      count_large(index, entry, parts, counted, progress);
      continue;
    }
    if (entry.counted) {  // lanes counted it before the pipeline failed to start
      if (!merger) merger.emplace(setup_, next, counted, progress);
      merger->merge_counted_ahead(*entry.counted, index);
      continue;
    }
    CountedEntry result;
    result.outcome = std::move(entry.outcome);
    result.encoding = setup_.mode;
    if (entry.is_open() && setup_.mode == TextMode::automatic) {
      std::function<void(uint64_t)> on_bytes;
      if (progress) on_bytes = [&](uint64_t bytes) { progress(index, bytes); };
      const AheadFirstReader reader(*setup_.reader, entry);
      EntryOutcome read = count_entry_auto(entry.file, buffer.get(), block_size, result.counters,
                                           setup_.list_mots, setup_.dico, on_bytes, setup_.control, result.encoding,
                                           reader);
      if (!read.readable) result.outcome = std::move(read);
    } else if (entry.is_open()) {
      EntryCounter counter(result.counters, setup_.list_mots, setup_.dico, setup_.mode);
      uint64_t read_so_far = 0;
      for (;;) {
        if (setup_.control && !setup_.control->checkpoint()) {  // stopped: the entry ends where it was
          counter.end_entry(false);
          break;
        }
        size_t got = 0;
        if (const Status read = read_entry_block(*setup_.reader, entry, buffer.get(), block_size, got);
            !read.ok()) {
          counter.end_entry(false);
          result.outcome = EntryOutcome{false, read.message()};
          break;
        }
        if (got == 0) {
          counter.finish();
          break;
        }
        counter.feed(buffer.get(), got);
        read_so_far += got;
        if (progress) progress(index, read_so_far);
      }
    }
    close_entry(setup_.totals, result.counters);
    counted(index, result);
  }
}

}  // namespace kestrino
