#include "engine/count/parallel_count.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/scan/byte_classes.h"
#include "engine/count/byte_counter.h"
#include "engine/scan/byte_scan.h"
#include "engine/words/caseless.h"
#include "engine/dictionary/dictionary.h"
#include "engine/dictionary/dictionary_automaton.h"
#include "engine/count/entry_read.h"
#include "engine/words/folded_key.h"
#include "engine/count/part_count.h"
#include "engine/run/run_control.h"
#include "engine/base/thread_start.h"
#include "engine/scan/utf8_scan.h"
#include "engine/count/word_cutter.h"

namespace kestrino {
namespace {

// Many small entries share a block; past this many they wait for the next,
// so that their results are not held back too long.
constexpr size_t kMaxPiecesPerBlock = 4096;

// The bytes of one entry within a block, and what counting them gave.
struct Piece {
  size_t entry = 0;
  size_t begin = 0;
  size_t size = 0;
  bool last = false;  // the entry ends in this piece
  EntryOutcome outcome;
  RunCounters counters;
};

// A word that a counting thread cut: its place in its block and the key
// the tally looks it up by, made while cutting.
struct CutWord {
  size_t begin;
  FoldedKey key;
  bool caseless = false;    // a UTF-8 word holding non-ASCII: tallied by its caseless form
};

struct Block {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
  size_t size = 0;
  std::vector<Piece> pieces;  // in entry order, laid end to end
  std::vector<CutWord> words;  // the words of every piece, in order
  bool counted = false;
  // The latter part of the block, walked by the second dictionary thread.
  DictionaryAutomaton::SecondPart dico_second;
  bool dico_second_done = false;

  void make_room(size_t wanted) {
    if (capacity >= wanted) return;
    std::unique_ptr<uint8_t[]> grown(new uint8_t[wanted]);
    std::memcpy(grown.get(), bytes.get(), size);
    bytes = std::move(grown);
    capacity = wanted;
  }
};

// The sink of the word cutter on a counting thread: records each word's
// place and key in its block, for the merge to tally in entry order.
class WordRecorder {
 public:
  explicit WordRecorder(Block& block) : block_(block) {}

  void word(const uint8_t* bytes, size_t, const FoldedKey& key) {
    block_.words.push_back(CutWord{place_of(bytes), key});
  }
  void caseless_word(const uint8_t* bytes, size_t, const FoldedKey& key) {
    block_.words.push_back(CutWord{place_of(bytes), key, true});
  }
  // Never called: a piece begins outside any word, so each word it cuts
  // lies in the block.
  void loose_word(std::string_view, bool) {}

 private:
  size_t place_of(const uint8_t* bytes) const { return static_cast<size_t>(bytes - block_.bytes.get()); }

  Block& block_;
};

// Where a full block may end: just after its last byte that is not a word
// byte, searched back to `from`; `from` itself when there is none.
size_t after_last_word_boundary(const uint8_t* bytes, size_t from, size_t size) {
  for (size_t i = size; i > from; --i) {
    if (!Is_word_char(bytes[i - 1])) return i;
  }
  return from;
}

class Pipeline {
 public:
  Pipeline(const ParallelCounter::Setup& setup, const NextEntry& next, const EntryCounted& counted,
           const EntryProgress& progress)
      : setup_(setup),
        next_(next),
        counted_(counted),
        progress_(progress),
        ring_(setup.jobs + 2) {}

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
      // A second dictionary thread, where there are processors to spare:
      // the matcher is then often the slowest part of the run.
      if (started && setup_.dico && setup_.jobs >= 2) {
        try {
          threads.push_back(start_thread([this] { guarded([this] { match_second_parts(); }); }));
          second_lane_ = true;
        } catch (const ThreadStartError&) {
        }
      }
      if (started && setup_.dico) threads.push_back(start_thread([this] { guarded([this] { match_blocks(); }); }));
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
      if (filling_->pieces.size() >= kMaxPiecesPerBlock && !pass_on_block(filling_->size, false)) return;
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
    if (filling_->capacity != setup_.block_size) {  // back to size after a very long word
      filling_->bytes.reset(new uint8_t[setup_.block_size]);
      filling_->capacity = setup_.block_size;
    }
    filling_->size = 0;
    filling_->pieces.clear();
    filling_->counted = false;
    word_bytes_from_ = 0;
    return true;
  }

  void publish() {
    std::lock_guard lock(mutex_);
    work_.push_back(next_seq_);
    published_ = ++next_seq_;
    work_ready_.notify_one();
    block_published_.notify_one();
  }

  Piece& start_piece(size_t entry) {
    Piece& piece = filling_->pieces.emplace_back();
    piece.entry = entry;
    piece.begin = filling_->size;
    return piece;
  }

  // Reads entry i into blocks. False once stopped.
  bool read_entry(size_t i, OpenedEntry& opened) {
    if (!opened.is_open()) {
      Piece& piece = start_piece(i);
      piece.last = true;
      piece.outcome = std::move(opened.outcome);
      return true;
    }
    start_piece(i);
    for (;;) {
      // A carried word can fill the next block too: make room until there is.
      while (filling_->size == filling_->capacity) {
        if (!make_room_for_more()) return false;
      }
      Block& block = *filling_;
      if (!may_go_on()) {  // stopped: the entry ends where it was read to
        block.pieces.back().last = true;
        return true;
      }
      size_t got = 0;
      const Status read =
          read_entry_block(opened, block.bytes.get() + block.size, block.capacity - block.size, got);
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
      block.make_room(block.capacity + std::max(block.capacity, setup_.block_size));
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
    if (!carry_.empty()) {
      Piece& piece = block.pieces.back();
      piece.size -= carry_.size();
      if (piece.size == 0) block.pieces.pop_back();
    }
    block.size = cut;
    publish();
    if (!take_next_block()) return false;
    if (entry_goes_on) {
      Piece& piece = start_piece(entry);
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
    for (;;) {
      uint64_t seq;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [this] { return stop_ || !work_.empty() || reading_done_; });
        if (stop_ || work_.empty()) return;
        seq = work_.front();
        work_.pop_front();
      }
      count_block(slot(seq));
      std::lock_guard lock(mutex_);
      slot(seq).counted = true;
      if (seq == merged_) block_counted_.notify_one();
    }
  }

  // A piece begins where a character does, outside any word, and, unless
  // its entry ends in it, ends just after a character outside words (in
  // the UTF-8 mode maybe a sequence that only the next byte showed
  // ill-formed). So every word of a piece ends inside it, bar the last
  // piece's last word, which is the entry's when the entry was read whole
  // to there and is dropped when reading it failed. Each piece then starts
  // the cutter afresh.
  void count_block(Block& block) {
    block.words.clear();
    WordRecorder recorder(block);
    WordCutter<WordRecorder> cutter(cuts_words() ? &recorder : nullptr, setup_.mode);
    for (Piece& piece : block.pieces) {
      piece.counters = RunCounters{};
      const size_t before = block.words.size();
      const bool whole = !piece.last || piece.outcome.readable;
      cutter.feed(block.bytes.get() + piece.begin, piece.size, piece.counters, whole);
      if (!whole) cutter.end_entry(piece.counters, false);
      piece.counters.nb_mot = static_cast<int64_t>(block.words.size() - before);
    }
  }

  // --- The dictionary thread ----------------------------------------------

  void match_blocks() {
    setup_.dico->prepare();
    {
      std::lock_guard lock(mutex_);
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
      const size_t split = second_part_at(block);
      setup_.dico->feed(block.bytes.get(), split);
      if (split < block.size) {
        std::unique_lock lock(mutex_);
        block_published_.wait(lock, [&] { return stop_ || block.dico_second_done; });
        if (stop_) return;
        block.dico_second_done = false;
        lock.unlock();
        setup_.dico->splittable()->join_second(block.dico_second, block.size - split);
      }
      std::lock_guard lock(mutex_);
      ++matched_;
      slot_free_.notify_one();
    }
  }

  // Where the second dictionary thread takes over a block: half way, when
  // the block is large enough to be worth sharing and the first half is at
  // least as long as a line. The block's size otherwise.
  size_t second_part_at(const Block& block) const {
    constexpr size_t kLeast = 64 * 1024;
    const DictionaryAutomaton* automaton = setup_.dico->splittable();
    if (!second_lane_ || automaton == nullptr || block.size < kLeast) return block.size;
    const size_t half = block.size / 2;
    return half >= automaton->longest() ? half : block.size;
  }

  // The second dictionary thread: the latter half of each block, from the
  // root a line's length early, beside the first thread's walk of the
  // former half. The first thread joins the two in stream order.
  void match_second_parts() {
    {
      std::unique_lock lock(mutex_);
      block_published_.wait(lock, [this] { return stop_ || dico_ready_; });
      if (stop_) return;
    }
    DictionaryAutomaton* const automaton = setup_.dico->splittable();
    if (automaton == nullptr) return;
    for (uint64_t seq = 0;; ++seq) {
      size_t split;
      {
        std::unique_lock lock(mutex_);
        // The first thread may have passed blocks it did not share: their
        // slots may already hold later blocks.
        block_published_.wait(lock, [&] {
          seq = std::max(seq, matched_);
          return stop_ || seq < published_ || reading_done_;
        });
        if (stop_ || seq >= published_) return;
        split = second_part_at(slot(seq));
        // A block not shared may be passed and its slot refilled at once.
        if (split == slot(seq).size) continue;
      }
      Block& block = slot(seq);
      automaton->walk_second(block.bytes.get() + split, std::min(split, automaton->longest()), block.size - split,
                             block.dico_second);
      std::lock_guard lock(mutex_);
      block.dico_second_done = true;
      block_published_.notify_all();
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
    if (cuts_words()) {
      tally_words(block);
    }
    for (const Piece& piece : block.pieces) {
      add_counters(entry_.counters, piece.counters);
      if (progress_ && piece.size > 0) progress_(piece.entry, static_cast<uint64_t>(entry_.counters.num_car));
      if (!piece.last) continue;
      entry_.outcome = piece.outcome;
      close_entry(setup_.totals, entry_.counters);
      counted_(piece.entry, entry_);
      entry_ = CountedEntry{};
    }
  }

  // Tallies the block's words in order, loading the slots of the words a
  // few places ahead meanwhile: most lookups miss the cache.
  void tally_words(const Block& block) {
    constexpr size_t kAhead = 16;
    Tlist_Mot& list = *setup_.list_mots;
    const std::vector<CutWord>& words = block.words;
    const auto prefetch = [&list](const CutWord& word) {
      if (word.caseless) {
        list.prefetch_spelling(word.key);
      } else {
        list.prefetch(word.key);
      }
    };
    for (size_t i = 0; i < kAhead && i < words.size(); ++i) prefetch(words[i]);
    for (size_t i = 0; i < words.size(); ++i) {
      if (i + kAhead < words.size()) prefetch(words[i + kAhead]);
      const char* text = reinterpret_cast<const char*>(block.bytes.get()) + words[i].begin;
      const std::string_view word(text, words[i].key.len);
      if (words[i].caseless) {
        add_caseless_word(list, word, 1, words[i].key);
      } else {
        list.Add_mot(word, words[i].key);
      }
    }
  }

  // Blocks both merged and matched, which both go in order: a prefix.
  uint64_t released() const { return setup_.dico ? std::min(merged_, matched_) : merged_; }

  const ParallelCounter::Setup& setup_;
  const NextEntry& next_;
  const EntryCounted& counted_;
  const EntryProgress& progress_;

  std::vector<Block> ring_;  // block `seq` lives in ring_[seq % size]

  // Shared, under mutex_.
  std::mutex mutex_;
  std::condition_variable slot_free_, work_ready_, block_counted_, block_published_;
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
  // Set before the dictionary threads start, read-only after.
  bool second_lane_ = false;
  Block* filling_ = nullptr;
  std::vector<uint8_t> carry_;
  // In the filling block, the bytes from the piece's start up to here hold
  // no word boundary (known once a full block was searched for one).
  size_t word_bytes_from_ = 0;

  // The caller's thread's own: the entry being merged.
  CountedEntry entry_;
};

}  // namespace

ParallelCounter::ParallelCounter(RunCounters& totals, Tlist_Mot* list_mots, DictionaryMatcher* dico,
                                 unsigned jobs, size_t block_size, uint64_t part_size)
    : setup_{totals,
             list_mots,
             dico,
             std::max(jobs, 1u),
             std::max<size_t>(block_size, 1),
             std::max<uint64_t>(part_size, 1),
             nullptr,
             false} {}

void ParallelCounter::run(const NextEntry& next, const EntryCounted& counted,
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

unsigned ParallelCounter::parts_for(const OpenedEntry& entry) const {
  // The dictionary matcher must see every byte in order: such runs keep
  // to the pipeline, where it reads beside the counting.
  if (setup_.dico || setup_.jobs == 1 || !entry.file.is_open()) return 1;
  return parts_worth(entry.size, setup_.jobs, setup_.part_size);
}

void ParallelCounter::count_large(size_t index, const OpenedEntry& entry, unsigned parts,
                                  const EntryCounted& counted, const EntryProgress& progress) {
  CountedEntry result;
  std::function<void(uint64_t)> on_bytes;
  if (progress) on_bytes = [&](uint64_t bytes) { progress(index, bytes); };
  result.outcome = count_in_parts(entry.file, parts, result.counters, setup_.list_mots, on_bytes, setup_.control,
                                  setup_.require_worker, setup_.mode);
  close_entry(setup_.totals, result.counters);
  counted(index, result);
}

void ParallelCounter::count_here(size_t first, const NextEntry& next, const EntryCounted& counted,
                                 const EntryProgress& progress) {
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[setup_.block_size]);
  OpenedEntry entry;
  for (size_t index = first; (!setup_.control || setup_.control->checkpoint()) && next(entry);
       ++index, entry = OpenedEntry{}) {
    if (const unsigned parts = parts_for(entry); parts > 1) {
      count_large(index, entry, parts, counted, progress);
      continue;
    }
    CountedEntry result;
    result.outcome = std::move(entry.outcome);
    if (entry.is_open()) {
      ByteCounter counter(result.counters, setup_.list_mots, setup_.dico, setup_.mode);
      uint64_t read_so_far = 0;
      for (;;) {
        if (setup_.control && !setup_.control->checkpoint()) {  // stopped: the entry ends where it was
          counter.end_entry(false);
          break;
        }
        size_t got = 0;
        if (const Status read = read_entry_block(entry, buffer.get(), setup_.block_size, got); !read.ok()) {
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
