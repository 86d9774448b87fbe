// Linked into every program of a ThreadSanitizer build only (see the top
// CMakeLists.txt). The sanitizer follows descriptors through the calls it
// intercepts, and openat is not among them here: a descriptor the walk opens
// relative to its folder keeps, for the sanitizer, the history of the last
// file another thread opened and closed under the same number, and the
// walk's next use of it is reported as a race with that thread. A relative
// openat goes through the intercepted open instead, by the folder
// descriptor's /proc path, which names the same folder.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

static int openRelative(int folder, const char* path, int flags, mode_t mode) {
  if (folder == AT_FDCWD || path[0] == '/') return open(path, flags, mode);
  char through[4096];
  const int length = snprintf(through, sizeof through, "/proc/self/fd/%d/%s", folder, path);
  if (folder < 0 || length < 0 || (size_t)length >= sizeof through)
    return (int)syscall(SYS_openat, folder, path, flags, mode);
  return open(through, flags, mode);
}

static mode_t modeArgument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(arguments, int) : 0;
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openRelative(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openRelative(folder, path, flags, mode);
}
