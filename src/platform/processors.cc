#include "platform/processors.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace kestrino {

unsigned available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // A mask wider than cpu_set_t (over 1024 processors) fails above.
  const unsigned known = std::thread::hardware_concurrency();
  return known > 0 ? known : 1;
}

void give_way_to_other_threads() {
  // Linux keeps a nice value per thread, and new threads inherit it.
  constexpr int kGiveWay = 1;
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, thread);
  if (errno == 0) static_cast<void>(::setpriority(PRIO_PROCESS, thread, now + kGiveWay));
}

}  // namespace kestrino
