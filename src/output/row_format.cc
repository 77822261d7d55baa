#include "output/row_format.h"

#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/base/short_move.h"
#include "engine/base/thread_start.h"

namespace kestrino {

std::string Format_thousands(int64_t value) {
  std::string digits = std::to_string(value);
  if (value < 1000) return digits;
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  const size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits, 0, lead);
  for (size_t i = lead; i < digits.size(); i += 3) {
    out.push_back('.');
    out.append(digits, i, 3);
  }
  return out;
}

std::string elapsed_text(int64_t ms) { return std::to_string(ms) + " ms"; }

namespace {

constexpr std::string_view kCountOpen = " (";
constexpr std::string_view kCountClose = ")";

void append_row(std::string& out, std::string_view word, int64_t count) {
  out.append(word);
  append_count_part(out, count);
}

// Rows are written straight into a piece of fixed size, the largest part
// of most runs' output: a list may hold millions of rows.
class RowPiece {
 public:
  explicit RowPiece(const TextSink& put) : put_(put) {}

  /// `readable_end`, when not null, is how far the room that holds the
  /// word may be read.
  void add_row(std::string_view word, int64_t count, std::string_view line_end, const char* readable_end) {
    if (word.size() + line_end.size() + kCountRoom > kRoom - used_) flush();
    if (word.size() + line_end.size() + kCountRoom > kRoom) {
      // A word longer than a piece goes on its own.
      put_(word);
      word = {};
    }
    if (!word.empty() && word.size() <= kWholeMove && whole_readable(word.data(), readable_end)) {
      // Bytes past the word land where the row goes on.
      move_whole(bytes_ + used_, word.data());
      used_ += word.size();
    } else {
      add(word);
    }
    bytes_[used_++] = ' ';
    bytes_[used_++] = '(';
    if (count >= 0 && count < 10) {
      bytes_[used_++] = static_cast<char>('0' + count);
    } else {
      used_ = static_cast<size_t>(std::to_chars(bytes_ + used_, bytes_ + kRoom, count).ptr - bytes_);
    }
    bytes_[used_++] = ')';
    if (line_end.size() == 1) {
      bytes_[used_++] = line_end[0];
    } else {
      add(line_end);
    }
    if (used_ >= kRowPieceSize) flush();
  }

  void flush() {
    if (used_ != 0) put_(std::string_view(bytes_, used_));
    used_ = 0;
  }

 private:
  // Room for " (", the longest count and ")", more than a short word's
  // copy reaches past it.
  static constexpr size_t kCountRoom = 24;
  static_assert(kWholeMove < kCountRoom);
  static constexpr size_t kRoom = kRowPieceSize + 1024;

  void add(std::string_view text) {
    move_short(bytes_ + used_, text.data(), text.size());
    used_ += text.size();
  }

  const TextSink& put_;
  size_t used_ = 0;
  char bytes_[kRoom];
};

// How far the room that holds a list's words may be read, when known.
const char* readable_end(const DictionaryList& list) { return list.readable_end(); }
const char* readable_end(const Tlist_Mot&) { return nullptr; }

template <typename List>
void add_rows(RowPiece& piece, const List& list, const std::vector<size_t>* rows, size_t from, size_t to,
              std::string_view line_end) {
  const char* const end = readable_end(list);
  for (size_t k = from; k < to; ++k) {
    const size_t i = rows ? (*rows)[k] : k;
    piece.add_row(row_text(list, i), list.count(i), line_end, end);
  }
}

// Rows go by chunks of this many; from this many rows on, a second thread
// formats every other chunk, for lists whose words are not copied whole.
constexpr size_t kChunkRows = 4096;
constexpr size_t kSharedRows = 16 * kChunkRows;

// The odd chunks of rows, formatted on a thread of its own a chunk or two
// ahead of the thread that hands every chunk over in order.
template <typename List>
class OddChunks {
 public:
  OddChunks(const List& list, const std::vector<size_t>* rows, size_t count, std::string_view line_end)
      : list_(list), rows_(rows), count_(count), line_end_(line_end) {
    thread_ = start_thread([this] { format_all(); });
  }
  OddChunks(const OddChunks&) = delete;
  OddChunks& operator=(const OddChunks&) = delete;
  ~OddChunks() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  /// Hands odd chunk `chunk` to `put` once it is formatted.
  void put_chunk(size_t chunk, const TextSink& put) {
    Slot& slot = slots_[chunk / 2 % 2];
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return slot.ready || failure_; });
      if (failure_) std::rethrow_exception(failure_);
    }
    put(slot.text);
    {
      std::lock_guard lock(mutex_);
      slot.ready = false;
    }
    changed_.notify_all();
  }

 private:
  struct Slot {
    std::string text;
    bool ready = false;
  };

  void format_all() {
    try {
      // One piece for every chunk, its rows appended to the chunk's slot.
      std::string* into = nullptr;
      const TextSink append = [&into](std::string_view text) { into->append(text); };
      auto piece = std::make_unique<RowPiece>(append);
      for (size_t chunk = 1; chunk * kChunkRows < count_; chunk += 2) {
        Slot& slot = slots_[chunk / 2 % 2];
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [&] { return !slot.ready || stop_; });
          if (stop_) return;
        }
        slot.text.clear();
        into = &slot.text;
        add_rows(*piece, list_, rows_, chunk * kChunkRows, std::min(count_, (chunk + 1) * kChunkRows), line_end_);
        piece->flush();
        {
          std::lock_guard lock(mutex_);
          slot.ready = true;
        }
        changed_.notify_all();
      }
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
      }
      changed_.notify_all();
    }
  }

  const List& list_;
  const std::vector<size_t>* rows_;
  const size_t count_;
  const std::string_view line_end_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Slot slots_[2];
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

template <typename List>
void put_rows(const List& list, const std::vector<size_t>* rows, std::string_view line_end, const TextSink& put) {
  auto piece = std::make_unique<RowPiece>(put);
  const size_t count = rows ? rows->size() : list.size();
  std::unique_ptr<OddChunks<List>> odd;
  // Words copied whole format faster than a second thread's start and
  // handing chunks over pay back.
  if (count >= kSharedRows && readable_end(list) == nullptr) {
    try {
      odd = std::make_unique<OddChunks<List>>(list, rows, count, line_end);
    } catch (const ThreadStartError&) {
    }
  }
  if (!odd) {
    add_rows(*piece, list, rows, 0, count, line_end);
    return piece->flush();
  }
  for (size_t chunk = 0; chunk * kChunkRows < count; ++chunk) {
    if (chunk % 2 == 0) {
      add_rows(*piece, list, rows, chunk * kChunkRows, std::min(count, (chunk + 1) * kChunkRows), line_end);
    } else {
      piece->flush();
      odd->put_chunk(chunk, put);
    }
  }
  piece->flush();
}

}  // namespace

void append_count_part(std::string& out, int64_t count) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  out.append(kCountOpen);
  out.append(digits, end);
  out.append(kCountClose);
}

void append_word_list_row(std::string& out, const Tlist_Mot& list, size_t i) {
  append_row(out, list.word(i), list.count(i));
}

void append_word_list_row(std::string& out, const DictionaryList& list, size_t i) {
  append_row(out, list.line(i), list.count(i));
}
const char* text_mode_name(TextMode mode) {
  switch (mode) {
    case TextMode::utf_8:
      return "UTF-8";
    case TextMode::automatic:
      return "Auto";
    case TextMode::windows_1252:
      break;
  }
  return "Windows-1252";
}

void put_word_list_rows(const Tlist_Mot& list, const std::vector<size_t>* rows, std::string_view line_end,
                        const TextSink& put) {
  put_rows(list, rows, line_end, put);
}

void put_word_list_rows(const DictionaryList& list, const std::vector<size_t>* rows, std::string_view line_end,
                        const TextSink& put) {
  put_rows(list, rows, line_end, put);
}

}  // namespace kestrino
