/*
 * Draws one self-erasing status line: the entries done, the megabytes read, the throughput and the
 * current entry's name. start_entry, update and end_entry feed it, and each of them does nothing
 * when the line is disabled, as it is when stderr is not a terminal. Drawing is throttled: nothing
 * during the first 500 ms, then at most once per 100 ms. clear erases the line only if it was
 * drawn, so messages can be printed in between.
 */
#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "cli/terminal_text.h"

namespace kestrino::cli {

namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kRefresh = std::chrono::milliseconds(100);
// Moves to the line start and clears it.
constexpr std::string_view kErase = "\r\033[K";

size_t terminal_width() {
  winsize ws{};
  // Falls back to 80 columns when the size cannot be read or is reported as zero.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

std::string megabytes(uint64_t bytes) {
  char buf[32];
  // Decimal megabytes with one decimal: 1500000 bytes gives "1.5".
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1e6);
  return buf;
}

}  // namespace

ProgressLine::ProgressLine(bool enabled, size_t width, Sink sink, Now now)
    : enabled_(enabled), width_(width), sink_(std::move(sink)), now_(std::move(now)), start_(now_()) {}

ProgressLine ProgressLine::for_stderr() {
  const bool tty = isatty(STDERR_FILENO) == 1;
  return ProgressLine(tty, tty ? terminal_width() : 80, [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
  });
}

void ProgressLine::start_entry(const std::string& name) {
  if (!enabled_) return;
  current_ = escaped_for_terminal(name);
  entry_bytes_ = 0;
  maybe_draw();
}

void ProgressLine::update(uint64_t entry_bytes) {
  if (!enabled_) return;
  entry_bytes_ = entry_bytes;
  maybe_draw();
}

void ProgressLine::end_entry() {
  if (!enabled_) return;
  ++entries_done_;
  // The last bytes reported by update for this entry count as its size.
  bytes_done_ += entry_bytes_;
  entry_bytes_ = 0;
}

void ProgressLine::clear() {
  if (!shown_) return;
  sink_(kErase);
  shown_ = false;
  last_draw_ = {};  // the next update draws again at once
}

void ProgressLine::maybe_draw() {
  const Clock::time_point now = now_();
  // last_draw_ starts at the clock's epoch, so the first call after the quiet start draws.
  if (now - start_ < kQuietStart || now - last_draw_ < kRefresh) return;
  last_draw_ = now;
  shown_ = true;
  sink_(std::string(kErase) + line_text(now));
}

std::string ProgressLine::line_text(Clock::time_point now) const {
  const uint64_t bytes = bytes_done_ + entry_bytes_;
  // At least 0.5 s have passed, because only maybe_draw calls this after kQuietStart, so the rate
  // never divides by zero.
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string text = std::to_string(entries_done_) + " entries, " + megabytes(bytes) + " MB, " +
                     megabytes(static_cast<uint64_t>(static_cast<double>(bytes) / seconds)) +
                     " MB/s, " + current_;
  // A line that wraps could no longer be erased with a carriage return.
  if (width_ > 1) text.resize(cut_to_width(text, width_ - 1).size());
  return text;
}

}  // namespace kestrino::cli
