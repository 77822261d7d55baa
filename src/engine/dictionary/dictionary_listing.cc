#include "engine/dictionary/dictionary_listing.h"

#include <algorithm>
#include <cstring>

#include "engine/base/text_constants.h"
#include "engine/base/thread_start.h"
#include "engine/scan/byte_set_mask.h"

namespace kestrino {

DictionaryListing::DictionaryListing(DictionaryList& list, ByteBuffer bytes, const DictionaryOptions& options)
    : bytes_(std::move(bytes)) {
  // Every byte up to a Ctrl-Z belongs to some line, but for the line ends
  // and a byte-order mark that is left out.
  const auto* begin = reinterpret_cast<const uint8_t*>(bytes_.data());
  const uint8_t* end = begin + bytes_.size();
  if (options.skip_utf8_bom && bytes_.size() >= sizeof kUtf8Bom &&
      std::memcmp(begin, kUtf8Bom, sizeof kUtf8Bom) == 0) {
    begin += sizeof kUtf8Bom;
  }
  if (begin != end) {
    if (const void* z = std::memchr(begin, kCtrlZ, static_cast<size_t>(end - begin))) end = static_cast<const uint8_t*>(z);
  }
  // Line ends count as held, so that the blocks that bring no new byte
  // show it at once.
  ByteSet set;
  set.holds[uint8_t{'\n'}] = set.holds[uint8_t{'\r'}] = true;
  add_to_set(set, begin, static_cast<size_t>(end - begin));
  std::copy(std::begin(set.holds), std::end(set.holds), line_byte_);
  line_byte_[uint8_t{'\n'}] = line_byte_[uint8_t{'\r'}] = false;
  most_lines_ = count_byte(begin, static_cast<size_t>(end - begin), '\n') + 1;
  try {
    thread_ = start_thread([this, &list, options] { list_lines(list, options); });
  } catch (const ThreadStartError&) {
    list_lines(list, options);
  }
}

DictionaryListing::~DictionaryListing() {
  if (thread_.joinable()) thread_.join();
}

void DictionaryListing::list_lines(DictionaryList& list, const DictionaryOptions& options) {
  // Entries listed stay where they are, so that the watcher may read them
  // on another thread while more come.
  list.reserve_entries(most_lines_);
  // A thread that waits for the listing shows the watcher the entries in
  // pieces, while they are at hand; this one lists, and shows the watcher
  // only what is left once every line is listed.
  constexpr size_t kPiece = 4096;
  size_t lines_read = 0, shown_at = kPiece;
  const std::function<void(size_t)> after_lines = [&](size_t n) {
    lines_read += n;
    if (lines_read < shown_at) return;
    publish(list.size(), false);
    shown_at = lines_read + kPiece;
  };
  try {
    list_whole_file(std::move(bytes_), list, {}, options, after_lines);
  } catch (...) {
    failure_ = std::current_exception();
    return publish(list.size(), true);
  }
  publish(list.size(), false);
  {
    std::lock_guard lock(watcher_mutex_);
    show_up_to(list.size());
  }
  publish(list.size(), true);
}

void DictionaryListing::publish(size_t entries, bool done) {
  progress_.store(uint64_t{entries} << 1 | (done ? kDone : 0), std::memory_order_release);
  progress_.notify_all();
}

void DictionaryListing::show_up_to(size_t entries) {
  if (!watcher_ || shown_ >= entries) return;
  watcher_(shown_, entries);
  shown_ = entries;
}

void DictionaryListing::watch(std::function<void(size_t from, size_t to)> watcher) {
  std::lock_guard lock(watcher_mutex_);
  watcher_ = std::move(watcher);
  shown_ = 0;
  const uint64_t progress = progress_.load(std::memory_order_acquire);
  // The list is whole and no longer changes.
  if ((progress & kDone) != 0 && !failure_) show_up_to(progress >> 1);
}

void DictionaryListing::forget_watcher() {
  std::lock_guard lock(watcher_mutex_);
  watcher_ = nullptr;
}

void DictionaryListing::wait(const std::function<bool()>& idle) {
  bool idle_work = static_cast<bool>(idle);
  for (;;) {
    const uint64_t progress = progress_.load(std::memory_order_acquire);
    if ((progress & kDone) != 0) break;
    {
      std::lock_guard lock(watcher_mutex_);
      show_up_to(progress >> 1);
    }
    if (progress_.load(std::memory_order_acquire) != progress) continue;
    if (idle_work) {
      idle_work = idle();
      continue;
    }
    progress_.wait(progress, std::memory_order_acquire);
  }
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace kestrino
