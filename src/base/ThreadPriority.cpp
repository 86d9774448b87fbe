#include "base/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ThreadPriority {

void lowerCurrentThread() {
  // On Linux the nice value belongs to the thread (its task id).
  const auto task = static_cast<id_t>(::syscall(SYS_gettid));
  const int current = ::getpriority(PRIO_PROCESS, task);
  if (current < 10) ::setpriority(PRIO_PROCESS, task, 10);
}

}  // namespace ThreadPriority
