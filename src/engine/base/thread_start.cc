/*
 * Starts threads through an optional test hook and turns the standard library's failures into
 * ThreadStartError. A hook that returns false raises EAGAIN, so a refusal by the hook and one by
 * the system take the same path.
 */
#include "engine/base/thread_start.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <string>
#include <system_error>

namespace kestrino {
namespace {

std::atomic<ThreadStartHook> start_hook{nullptr};

}  // namespace

std::thread start_thread(std::function<void()> work) {
  const ThreadStartHook hook = start_hook.load();
  try {
    if (hook && !hook()) throw std::system_error(EAGAIN, std::generic_category());
    return std::thread(std::move(work));
  } catch (const std::system_error& e) {
    throw ThreadStartError(std::string("cannot start a thread: ") + e.code().message());
  } catch (const std::bad_alloc&) {
    throw ThreadStartError("cannot start a thread: out of memory");
  }
}

void set_thread_start_hook(ThreadStartHook hook) { start_hook.store(hook); }

}  // namespace kestrino
