#pragma once
// A run's brakes, shared between the threads that count and the one that
// drives them: a stop that ends the run early, and holds that make the
// counting wait (while someone answers a box, say) without ending it.

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kestrino {

class RunControl {
 public:
  RunControl() = default;
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;

  /// Asks the run to stop; it outlasts every hold.
  void request_stop() {
    {
      std::lock_guard lock(mutex_);
      stop_.store(true, std::memory_order_relaxed);
    }
    changed_.notify_all();
  }
  bool stop_requested() const { return stop_.load(std::memory_order_relaxed); }

  /// Holds the run until as many release() calls are made.
  void hold() {
    std::lock_guard lock(mutex_);
    holds_.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      if (holds_.load(std::memory_order_relaxed) > 0) holds_.fetch_sub(1, std::memory_order_relaxed);
    }
    changed_.notify_all();
  }

  /// Where counting may pause: waits while the run is held, then says
  /// whether it may go on (false once a stop was asked for).
  bool checkpoint() {
    if (stop_requested()) return false;
    // Called for every block and entry: the lock only when held.
    if (holds_.load(std::memory_order_relaxed) == 0) return true;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
      return holds_.load(std::memory_order_relaxed) == 0 || stop_.load(std::memory_order_relaxed);
    });
    return !stop_.load(std::memory_order_relaxed);
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<int> holds_{0};
};

}  // namespace kestrino
