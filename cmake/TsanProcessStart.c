// Linked into every program of a ThreadSanitizer build only (see the top
// CMakeLists.txt). Qt starts processes with clone(CLONE_VM | CLONE_VFORK):
// the child runs in the parent's memory until it executes the program. The
// sanitizer's clone interceptor then runs its after-fork bookkeeping in that
// child, on the parent's own state: the starting thread stops seeing locks
// and joins, and its later hand-overs are reported as races. Such a clone is
// made a fork here instead (the sanitizer handles fork correctly), with the
// rest of its contract kept: the caller waits until the child has executed
// its program or ended, and gets a process descriptor when it asks for one.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

typedef int (*CloneFunction)(int (*)(void*), void*, int, void*, pid_t*, void*, pid_t*);

int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
  va_list rest;
  va_start(rest, arg);
  pid_t* parentTid = va_arg(rest, pid_t*);
  void* tls = va_arg(rest, void*);
  pid_t* childTid = va_arg(rest, pid_t*);
  va_end(rest);
  const int vforkLike = CLONE_VM | CLONE_VFORK;
  if ((flags & vforkLike) != vforkLike || (flags & (CLONE_THREAD | CLONE_SETTLS)) != 0) {
    static CloneFunction next;
    if (next == NULL) next = (CloneFunction)dlsym(RTLD_NEXT, "clone");
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
  }
  // Closed when the child executes its program or ends.
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(started[0]);
    close(started[1]);
    errno = error;
    return -1;
  }
  if (pid == 0) {
    close(started[0]);
    _exit(fn(arg));
  }
  close(started[1]);
  char byte;
  while (read(started[0], &byte, 1) < 0 && errno == EINTR) {
  }
  close(started[0]);
  if ((flags & CLONE_PIDFD) != 0) *(int*)parentTid = (int)syscall(SYS_pidfd_open, pid, 0);
  return pid;
}
