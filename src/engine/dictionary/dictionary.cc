#include "engine/dictionary/dictionary.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <thread>

#include "engine/dictionary/dictionary_automaton.h"
#include "engine/dictionary/dictionary_listing.h"
#include "engine/dictionary/dictionary_runs.h"
#include "engine/scan/mask_cursor.h"
#include "engine/base/short_move.h"
#include "engine/scan/simd.h"
#include "engine/base/thread_start.h"
#include "platform/io_error.h"
#include "platform/read_only_file.h"

namespace kestrino {
namespace {

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

constexpr uint8_t kUtf8Bom[] = {0xEF, 0xBB, 0xBF};

// Line ends, found by masks: most lines are far shorter than a call to
// memchr is worth.
struct LineEnd {
  static uint64_t mask64(const uint8_t* p) { return simd::equal_mask64(p, '\n'); }
  static bool is(uint8_t b) { return b == '\n'; }
};

// Splits bytes into dictionary lines, keeping the state of a line across blocks.
class LineSplitter {
 public:
  LineSplitter(DictionaryList& list, const std::function<void()>& after_line, bool skip_bom,
               const std::function<void(size_t)>* after_lines = nullptr)
      : list_(list), after_line_(after_line), after_lines_(after_lines), bom_matched_(skip_bom ? 0 : kNoBom) {
    batch_.reserve(kBatch);
  }

  /// Returns false once a Ctrl-Z ended the file.
  bool feed(const uint8_t* data, size_t size) {
    size_t i = 0;
    if (bom_matched_ != kNoBom) i = skip_bom(data, size);
    if (std::memchr(data + i, 13, size - i) == nullptr && std::memchr(data + i, 26, size - i) == nullptr) {
      take_plain(data + i, size - i);
      return true;
    }
    for (; i < size; ++i) {
      if (!take(data[i])) return false;
    }
    return true;
  }

  /// Ends the last line, which needs no line end.
  void finish() {
    give_back_bom();
    if (line_open_) end_line();
  }

 private:
  static constexpr size_t kNoBom = sizeof kUtf8Bom + 1;

  // Takes the mark's bytes while they come; once the file is seen to begin
  // otherwise, what was taken belongs to the first line after all.
  size_t skip_bom(const uint8_t* data, size_t size) {
    size_t i = 0;
    while (i < size && bom_matched_ < sizeof kUtf8Bom && data[i] == kUtf8Bom[bom_matched_]) {
      ++bom_matched_;
      ++i;
    }
    if (bom_matched_ == sizeof kUtf8Bom) {
      bom_matched_ = kNoBom;
    } else if (i < size) {
      give_back_bom();
    }
    return i;
  }

  void give_back_bom() {
    if (bom_matched_ == kNoBom) return;
    const size_t taken = bom_matched_;
    bom_matched_ = kNoBom;
    for (size_t k = 0; k < taken; ++k) take(kUtf8Bom[k]);
  }

  bool take(uint8_t b) {
    if (b == 26) {
      finish();
      return false;
    }
    if (b == 10) {
      end_line();
      return true;
    }
    line_open_ = true;
    // A CR is never part of a line: before a LF it belongs to the line end,
    // anywhere else it is dropped.
    if (b != 13) line_.push_back(static_cast<char>(b));
    return true;
  }

  // A block with neither CR nor Ctrl-Z, as take() would read it byte by
  // byte: a line that lies whole in the block is listed where it stands,
  // together with its neighbours.
  void take_plain(const uint8_t* data, size_t size) {
    MaskCursor<LineEnd> line_ends(LineEnd{}, data, size);
    block_end_ = reinterpret_cast<const char*>(data + size);
    const char* p = reinterpret_cast<const char*>(data);
    const char* const end = p + size;
    while (p < end) {
      const char* lf = reinterpret_cast<const char*>(line_ends.next(reinterpret_cast<const uint8_t*>(p), true));
      if (lf == end) {
        flush();
        line_.append(p, end);
        line_open_ = true;
        return;
      }
      if (line_.empty()) {
        if (lf > p) batch_.emplace_back(p, static_cast<size_t>(lf - p));
        line_open_ = false;
        ++calls_due_;
        if (batch_.size() == kBatch) flush();
      } else {
        flush();
        line_.append(p, lf);
        end_line();
      }
      p = lf + 1;
    }
    flush();
  }

  void flush() {
    list_.add_lines(batch_.data(), batch_.size(), block_end_);
    batch_.clear();
    lines_read(calls_due_);
    calls_due_ = 0;
  }

  void end_line() {
    if (!line_.empty()) list_.add_line(line_);
    line_.clear();
    line_open_ = false;
    lines_read(1);
  }

  void lines_read(size_t n) {
    if (after_line_) {
      for (size_t k = 0; k < n; ++k) after_line_();
    }
    if (after_lines_ && n != 0) (*after_lines_)(n);
  }

  DictionaryList& list_;
  const std::function<void()>& after_line_;
  const std::function<void(size_t)>* after_lines_;  // when not null, after some lines, with how many
  static constexpr size_t kBatch = 1024;
  std::string line_;
  std::vector<std::string_view> batch_;  // whole lines of the block, not yet listed
  const char* block_end_ = nullptr;      // how far the block that holds them may be read
  size_t calls_due_ = 0;                 // lines read whose after_line_ is still to run
  bool line_open_ = false;  // a byte of the current line was read, even a dropped CR
  size_t bom_matched_;      // leading bytes of the mark seen so far; kNoBom once decided
};

}  // namespace

DictionaryList::DictionaryList() {
  starts_.push_back(0);
  grow_index(16);
}
DictionaryList::DictionaryList(DictionaryList&&) noexcept = default;
DictionaryList& DictionaryList::operator=(DictionaryList&&) noexcept = default;
DictionaryList::~DictionaryList() = default;

bool DictionaryList::add_line(std::string_view line) { return insert(line, hash_of(line)); }

size_t DictionaryList::slot_of(std::string_view line, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    const uint32_t slot = slots_[s];
    if (slot == 0) return s;
    if ((slot & ~entry_mask()) == tag_of(hash) && dictionary_hash::same_line(word((slot & entry_mask()) - 1), line)) {
      return s;
    }
  }
}

size_t DictionaryList::find(std::string_view line, uint32_t hash) const {
  const uint32_t slot = slots_[slot_of(line, hash)];
  return slot == 0 ? npos : (slot & entry_mask()) - 1;
}

bool DictionaryList::insert(std::string_view line, uint32_t hash) {
  make_index_room(1);
  return insert_new(line, hash);
}

bool DictionaryList::insert_new(std::string_view line, uint32_t hash, const char* readable_end) {
  const size_t s = slot_of(line, hash);
  if (slots_[s] != 0) return false;
  insert_at(s, line, hash, readable_end);
  return true;
}

void DictionaryList::make_index_room(size_t lines) {
  size_t slots = slots_.size();
  while ((size() + lines) * 2 > slots) slots *= 2;
  if (slots != slots_.size()) grow_index(slots);
}

void DictionaryList::insert_at(size_t s, std::string_view line, uint32_t hash, const char* readable_end) {
  if (size() >= UINT32_MAX - 1) throw IoError("Dictionary has too many lines");
  const size_t at = bytes_.size();
  if (bytes_.capacity() - at < line.size()) bytes_.reserve(std::max(2 * bytes_.capacity(), at + line.size()));
  bytes_.resize(at + line.size());
  // The line may lie further on in the room, where the file was read. A
  // short one moves whole where its room may be read that far and the
  // bytes stored past it land short of it.
  char* const to = bytes_.data() + at;
  const auto from = reinterpret_cast<uintptr_t>(line.data());
  const auto dest = reinterpret_cast<uintptr_t>(to);
  if (line.size() <= kWholeMove && whole_readable(line.data(), readable_end) &&
      bytes_.capacity() - at >= kWholeMove && (from >= dest + kWholeMove || from + kWholeMove <= dest)) {
    move_whole(to, line.data());
  } else {
    move_short(to, line.data(), line.size());
  }
  starts_.push_back(bytes_.size());
  longest_ = std::max(longest_, line.size());
  if (line.size() <= 64) short_lengths_ |= uint64_t{1} << (line.size() - 1);
  slots_[s] = tag_of(hash) | static_cast<uint32_t>(size());
}

size_t DictionaryList::first_of_hash(uint32_t hash, size_t& free_slot) const {
  const size_t mask = slots_.size() - 1;
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    const uint32_t slot = slots_[s];
    if (slot == 0) {
      free_slot = s;
      return npos;
    }
    if ((slot & ~entry_mask()) == tag_of(hash)) return (slot & entry_mask()) - 1;
  }
}

// In stages over the whole batch, each fetching what the next one reads:
// the slots, then where the entries found begin, then their bytes.
void DictionaryList::find_all(const std::string_view* lines, const uint32_t* hashes, size_t n, size_t* entries,
                              size_t* free_slots) const {
  for (size_t k = 0; k < n; ++k) prefetch(hashes[k]);
  for (size_t k = 0; k < n; ++k) {
    size_t free_slot = npos;
    entries[k] = first_of_hash(hashes[k], free_slot);
    if (free_slots != nullptr) free_slots[k] = free_slot;
    if (entries[k] != npos) __builtin_prefetch(starts_.data() + entries[k]);
  }
  for (size_t k = 0; k < n; ++k) {
    if (entries[k] != npos) __builtin_prefetch(bytes_.data() + starts_[entries[k]]);
  }
  for (size_t k = 0; k < n; ++k) {
    // Another line of the same hash comes first now and then.
    if (entries[k] != npos && !dictionary_hash::same_line(word(entries[k]), lines[k])) {
      entries[k] = find(lines[k], hashes[k]);
    }
  }
}

// A file of millions of lines makes an index far larger than the caches:
// nearly every lookup misses, so a batch's lookups overlap, and only the
// lines not listed yet are inserted.
void DictionaryList::add_lines(const std::string_view* lines, size_t n, const char* readable_end) {
  constexpr size_t kBatch = 64;
  // The slots of the next batch are fetched while this one is listed.
  uint32_t hashes[2][kBatch];
  size_t found[kBatch];
  size_t free_slots[kBatch];
  const auto hash_batch = [&](size_t from, uint32_t* into) {
    for (size_t k = 0; k < std::min(kBatch, n - from); ++k) {
      into[k] = hash_of(lines[from + k], readable_end);
      prefetch(into[k]);
    }
  };
  if (n != 0) hash_batch(0, hashes[0]);
  for (size_t from = 0, now = 0; from < n; from += kBatch, now ^= 1) {
    const size_t count = std::min(kBatch, n - from);
    if (from + kBatch < n) hash_batch(from + kBatch, hashes[now ^ 1]);
    // Room for the whole batch before it is looked up: the index is made
    // anew when it grows, and every free slot found before would be stale.
    make_index_room(count);
    const uint32_t* const batch_hashes = hashes[now];
    find_all(lines + from, batch_hashes, count, found, free_slots);
    for (size_t k = 0; k < count; ++k) {
      if (found[k] != npos) continue;
      // The free slot that ended the line's chain, unless a line of the
      // batch took it since: then the chain is walked again, which finds
      // a line that repeats one earlier in the batch.
      if (free_slots[k] != npos && slots_[free_slots[k]] == 0) {
        insert_at(free_slots[k], lines[from + k], batch_hashes[k], readable_end);
      } else {
        insert_new(lines[from + k], batch_hashes[k], readable_end);
      }
    }
  }
}

void DictionaryList::reserve(size_t lines, size_t bytes) {
  // Only guesses: the rest of a file may repeat its first lines. Room
  // never used is never touched, bar the index, which is filled at once
  // and so kept to a few megabytes; past that it grows as lines come.
  constexpr size_t kMostLines = size_t{1} << 24;
  constexpr size_t kMostBytes = size_t{1} << 30;
  constexpr size_t kMostSlots = size_t{1} << 21;
  lines = std::min(lines, kMostLines);
  bytes_.reserve(bytes_.size() + std::min(bytes, kMostBytes));
  // Room made by reserve_entries() is enough, and must not move.
  if (!entries_reserved_) starts_.reserve(starts_.size() + lines);
  size_t slots = slots_.size();
  while ((size() + lines) * 2 > slots && slots < kMostSlots) slots *= 2;
  if (slots != slots_.size()) grow_index(slots);
}

void DictionaryList::make_counts(size_t entries) {
  if (counts_.size() >= entries) return;
  ZeroedArray<int64_t> counts(entries);
  for (size_t i = 0; i < counts_.size(); ++i) counts[i] = counts_[i];
  counts_ = std::move(counts);
}

const char* DictionaryList::take_room(ByteBuffer&& bytes) {
  bytes_ = std::move(bytes);
  bytes_.clear();
  return bytes_.data();
}

// The index holds too little of each hash to move its slots: it is made
// anew from the lines, in order, each slot fetched some lines ahead.
void DictionaryList::grow_index(size_t slots) {
  ZeroedArray<uint32_t> grown(slots);
  slots_ = std::move(grown);
  // An entry + 1 is at most about half the slots.
  entry_bits_ = std::min(32u, static_cast<unsigned>(std::bit_width(slots)));
  const size_t mask = slots - 1;
  constexpr size_t kAhead = 16;
  uint32_t hashes[kAhead];
  const size_t n = size();
  for (size_t i = 0; i < std::min(kAhead, n); ++i) hashes[i] = hash_of(word(i), readable_end());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t hash = hashes[i % kAhead];
    if (i + kAhead < n) {
      const uint32_t ahead = hash_of(word(i + kAhead), readable_end());
      hashes[i % kAhead] = ahead;
      __builtin_prefetch(&slots_[ahead & mask], 1);
    }
    size_t s = hash & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = tag_of(hash) | static_cast<uint32_t>(i + 1);
  }
}

namespace {

void open_dictionary(const std::string& path, FileDescriptor& file, uint64_t& size) {
  const Status opened = open_regular_file(AT_FDCWD, path, file, size);
  if (opened.ok()) return;
  if (opened.error_number() == 0) throw IoError("Cannot read dictionary '" + path + "': " + opened.message());
  throw IoError(io_message("Cannot open dictionary", path, opened.error_number()));
}

constexpr size_t kReadBlock = 256 * 1024;

// Reads bytes [from, to) of the file into `into`, a block at a time, with
// `after_block`, when not null, after each; returns how many it got, fewer
// when the file ends sooner.
uint64_t read_range(const FileDescriptor& file, const std::string& path, uint8_t* into, uint64_t from, uint64_t to,
                    const std::function<void()>* after_block) {
  uint64_t at = from;
  while (at < to) {
    size_t got = 0;
    const Status read = read_block_at(file, at, into + (at - from), std::min<uint64_t>(kReadBlock, to - at), got);
    if (!read.ok()) throw IoError(io_message("Cannot read dictionary", path, read.error_number()));
    if (got == 0) break;
    at += got;
    if (after_block != nullptr && *after_block) (*after_block)();
  }
  return at - from;
}

// The first block tells how long the lines are: room for the rest is made
// once, rather than by doubling again and again.
void reserve_for_rest(DictionaryList& list, size_t listed_before, uint64_t first, uint64_t file_size) {
  if (list.size() <= listed_before || first >= file_size) return;
  const uint64_t rest = std::min<uint64_t>(file_size - first, uint64_t{1} << 32);
  list.reserve(static_cast<size_t>(rest * (list.size() - listed_before) / first + 1), static_cast<size_t>(rest));
}

}  // namespace

DictionaryStatus Lecture_du_dictionnaire(const std::string& path, DictionaryList& list_dico,
                                         const std::function<void()>& after_line,
                                         const DictionaryOptions& options) {
  if (!file_exists(path)) return DictionaryStatus::missing;
  FileDescriptor file;
  uint64_t file_size = 0;
  open_dictionary(path, file, file_size);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadBlock]);
  LineSplitter lines(list_dico, after_line, options.skip_utf8_bom);
  uint64_t read_so_far = 0;
  for (;;) {
    const auto got =
        static_cast<size_t>(read_range(file, path, buffer.get(), read_so_far, read_so_far + kReadBlock, nullptr));
    if (got == 0) {
      lines.finish();
      break;
    }
    const size_t listed_before = list_dico.size();
    const bool more = lines.feed(buffer.get(), got);
    if (read_so_far == 0 && more) reserve_for_rest(list_dico, listed_before, got, file_size);
    read_so_far += got;
    if (!more) break;
  }
  return DictionaryStatus::loaded;
}

namespace {

// A file read whole from this size on is read in two halves at once: most
// of the time goes to copying it into room the system has not handed out
// yet, and each half is then copied by a processor of its own.
constexpr uint64_t kHalvesFrom = uint64_t{4} << 20;

// Reads the first `size` bytes of the file into `bytes`, the latter half on
// another thread, and returns how many it read: fewer when the file got
// shorter since it was opened. Returns 0, reading nothing, when no thread
// can be started.
uint64_t read_halves(const FileDescriptor& file, const std::string& path, uint64_t size, DictionaryBytes& bytes,
                     const std::function<void()>& after_block) {
  bytes.resize(static_cast<size_t>(size));
  auto* data = reinterpret_cast<uint8_t*>(bytes.data());
  const uint64_t half = size / 2;
  uint64_t second = 0;
  std::exception_ptr failed;
  std::thread helper;
  try {
    helper = start_thread([&] {
      try {
        second = read_range(file, path, data + half, half, size, nullptr);
      } catch (...) {
        failed = std::current_exception();
      }
    });
  } catch (const ThreadStartError&) {
    bytes.clear();
    return 0;
  }
  // Joined however the first half ends, a stop asked for included.
  const JoinAtExit join(helper);
  const uint64_t first = read_range(file, path, data, 0, half, &after_block);
  helper.join();
  if (failed) std::rethrow_exception(failed);
  const uint64_t got = first < half ? first : half + second;
  bytes.resize(static_cast<size_t>(got));
  return got;
}

}  // namespace

DictionaryStatus read_dictionary_whole(const std::string& path, uint64_t most, DictionaryBytes& bytes,
                                       const std::function<void()>& after_block) {
  bytes.clear();
  if (!file_exists(path)) return DictionaryStatus::missing;
  FileDescriptor file;
  uint64_t file_size = 0;
  open_dictionary(path, file, file_size);
  if (file_size > most) return DictionaryStatus::loaded;
  // One byte more than the size tells, so that the end shows at once,
  // and room grows only once that byte is read too: a file read whole is
  // never copied into room of twice its size just to find its end.
  bytes.reserve(static_cast<size_t>(file_size) + 1);
  if (file_size >= kHalvesFrom && read_halves(file, path, file_size, bytes, after_block) < file_size &&
      !bytes.empty()) {
    return DictionaryStatus::loaded;  // the file got shorter
  }
  // The rest, or all of it: a file may grow while it is read.
  for (;;) {
    if (bytes.capacity() == bytes.size()) bytes.reserve(2 * bytes.capacity() + kReadBlock);
    const size_t at = bytes.size();
    bytes.resize(bytes.capacity());
    const uint64_t got = read_range(file, path, reinterpret_cast<uint8_t*>(bytes.data()) + at, at,
                                    at + std::min(kReadBlock, bytes.size() - at), &after_block);
    bytes.resize(at + static_cast<size_t>(got));
    if (got == 0) break;
  }
  return DictionaryStatus::loaded;
}

void list_dictionary_lines(DictionaryBytes&& bytes, DictionaryList& list_dico,
                           const std::function<void()>& after_line, const DictionaryOptions& options,
                           const std::function<void(size_t)>& after_lines) {
  const size_t size = bytes.size();
  if (size == 0) return;
  // Into an empty list, the lines move down within the file's own bytes.
  const char* file = list_dico.empty() ? list_dico.take_room(std::move(bytes)) : bytes.data();
  const auto* data = reinterpret_cast<const uint8_t*>(file);
  LineSplitter lines(list_dico, after_line, options.skip_utf8_bom, after_lines ? &after_lines : nullptr);
  // The first lines tell how long the lines are, as in a file read by blocks.
  constexpr size_t kFirst = 64 * 1024;
  const size_t first = std::min(kFirst, size);
  if (!lines.feed(data, first)) return;
  reserve_for_rest(list_dico, 0, first, size);
  if (lines.feed(data + first, size - first)) lines.finish();
}

DictionaryMatcher::DictionaryMatcher(DictionaryList& list_dico, DictionaryListing* listing)
    : list_(list_dico), listing_(listing) {}

DictionaryMatcher::~DictionaryMatcher() = default;

void DictionaryMatcher::prepare() {
  if (automaton_ || runs_) return;
  // Lines still being listed, many of them: runs need only the bytes that
  // lines hold to be tallied.
  if (listing_ != nullptr) {
    auto runs = std::make_unique<DictionaryRunMatcher>(
        list_, [this](const uint8_t* data, size_t size) { walk_automaton(data, size); },
        DictionaryRunMatcher::kShortRun, DictionaryRunMatcher::kKeptBytes, DictionaryRunMatcher::kDirectCells,
        listing_);
    if (runs->splits_stream()) {
      runs->set_lanes(lanes_);
      runs_ = std::move(runs);
      return;
    }
  }
  if (listing_ != nullptr) listing_->wait();
  if (list_.size() >= kRunLines) {
    auto runs = std::make_unique<DictionaryRunMatcher>(
        list_, [this](const uint8_t* data, size_t size) { walk_automaton(data, size); });
    if (runs->splits_stream()) {
      runs->set_lanes(lanes_);
      runs_ = std::move(runs);
      return;
    }
  }
  make_automaton();
}

void DictionaryMatcher::set_lanes(unsigned lanes) {
  lanes_ = lanes;
  if (runs_) runs_->set_lanes(lanes);
}

void DictionaryMatcher::make_automaton() { automaton_ = std::make_unique<DictionaryAutomaton>(list_); }

void DictionaryMatcher::walk_automaton(const uint8_t* data, size_t size) {
  if (!automaton_) make_automaton();
  automaton_->feed(data, size);
}

void DictionaryMatcher::feed(const uint8_t* data, size_t size) {
  if (size == 0) return;
  prepare();
  if (runs_) return runs_->feed(data, size);
  walk_automaton(data, size);
}

void DictionaryMatcher::sync_entries() {
  if (runs_) runs_->sync_entries();
  if (automaton_) automaton_->sync_entries();
}

}  // namespace kestrino
