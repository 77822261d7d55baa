#pragma once
// The one-line progress display on a terminal's stderr: entries, bytes,
// speed and the current entry, shown once a run has lasted half a second,
// refreshed at most ten times a second and erased at the end.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kestrino::cli {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  using Sink = std::function<void(std::string_view)>;

  /// Disabled: every call does nothing. `width`: terminal columns.
  ProgressLine(bool enabled, size_t width, Sink sink, Now now = Clock::now);

  /// A line for stderr when it is a terminal, else a disabled one.
  static ProgressLine for_stderr();

  void start_entry(const std::string& name);
  /// `entry_bytes`: bytes of the current entry read so far.
  void update(uint64_t entry_bytes);
  void end_entry();
  /// Erases the line if it is shown, so other text can be written.
  void clear();

 private:
  void maybe_draw();
  std::string line_text(Clock::time_point now) const;

  bool enabled_;
  size_t width_;
  Sink sink_;
  Now now_;
  Clock::time_point start_;
  Clock::time_point last_draw_{};
  bool shown_ = false;
  uint64_t entries_done_ = 0;
  uint64_t bytes_done_ = 0;     // of finished entries
  uint64_t entry_bytes_ = 0;    // of the current entry
  std::string current_;
};

}  // namespace kestrino::cli
