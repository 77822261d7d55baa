#pragma once
// Every thread the engine starts goes through start_thread(), so that a
// system that refuses one (process limits, memory) gives an error the
// caller can act on instead of ending the process, and so that tests can
// make any start fail.

#include <functional>
#include <stdexcept>
#include <thread>

namespace kestrino {

/// A thread could not be started, or no thread could be started where the
/// run needs one.
class ThreadStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Starts `work` on a new thread. Throws ThreadStartError when the system
/// refuses it.
std::thread start_thread(std::function<void()> work);

/// Joins a thread, when it is joinable, however the scope that holds this
/// ends: a thread is never left running past what it works on.
class JoinAtExit {
 public:
  explicit JoinAtExit(std::thread& thread) : thread_(thread) {}
  JoinAtExit(const JoinAtExit&) = delete;
  JoinAtExit& operator=(const JoinAtExit&) = delete;
  ~JoinAtExit() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread& thread_;
};

/// Called before each start; false makes that start fail as a refusal by
/// the system would. Null (the default): every start goes ahead.
///
/// A process-wide hook rather than a starter passed in: threads start in
/// the wings above this one and beyond the engine (the counter's pipeline
/// and parts, the dictionary's listing, the run matcher's helper, the
/// output's row formatter, the window's run), so a starter passed in would
/// ride through the front ends, the run, the counters, the matchers and the
/// formatter for the tests' sake, while the refusal it stands for, the
/// system's, is process-wide anyway.
using ThreadStartHook = bool (*)();
/// Installs `hook` for every later start, on any thread; for tests.
void set_thread_start_hook(ThreadStartHook hook);

}  // namespace kestrino
