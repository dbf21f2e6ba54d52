// LD_PRELOAD library that makes one chosen call fail, chosen by environment:
//   E2E_FAIL_MALLOC=<size>  malloc of exactly that many bytes returns null
//   E2E_FAIL_CALLOC=<size>  calloc whose product is that size returns null
//   E2E_FAIL_NTH=<n>        only from the n-th matching call on (default 1)
//   E2E_FAIL_TIMES=<k>      that many calls fail, 0 for all (default 1)
//   E2E_FAIL_FORK=<n>       the n-th fork fails with EAGAIN
//   E2E_FAIL_PIPE=1         every pipe fails with EMFILE
//   E2E_SIGINT_AT=<name>    SIGINT is raised when getenv(<name>) is called,
//                           a moment no outside signal can hit reliably;
//                           "open:<path>" raises it when <path> is opened
//   E2E_FAIL_FDOPENDIR=<tail>  fdopendir of a directory whose path ends in
//                           <tail> fails with ENOMEM (E2E_FAIL_TIMES times)
//   E2E_FAIL_EXE=<path>     armed only in the process running that file,
//                           so tar and the install script are left alone;
//                           that process drops LD_PRELOAD, so its children
//                           (perhaps of another width) start without it
// Counters are per process image; a forked child starts with the parent's.
// The allocator is reached through dlsym(RTLD_NEXT), so that under
// AddressSanitizer the calls that pass go on to its allocator.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

struct SizeFault {
  size_t size = 0;
  long seen = 0;
  bool on = false;
};

bool g_armed = false;
long g_nth = 1;
long g_times = 1;
SizeFault g_malloc;
SizeFault g_calloc;
long g_fork_nth = 0;
long g_forks = 0;
bool g_pipe = false;
char g_sigint_at[64];

long number(const char *name, long fallback) {
  const char *text = getenv(name);
  return text != nullptr && *text != '\0' ? strtol(text, nullptr, 10) : fallback;
}

bool running_target() {
  const char *target = getenv("E2E_FAIL_EXE");
  if (target == nullptr) return true;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n < 0) return false;
  self[n] = '\0';
  return strcmp(self, target) == 0;
}

void arm(SizeFault &fault, const char *name) {
  long size = number(name, -1);
  fault.on = size >= 0;
  fault.size = static_cast<size_t>(size);
}

__attribute__((constructor)) void setup() {
  if (!running_target()) return;
  if (getenv("E2E_FAIL_EXE") != nullptr) unsetenv("LD_PRELOAD");
  arm(g_malloc, "E2E_FAIL_MALLOC");
  arm(g_calloc, "E2E_FAIL_CALLOC");
  g_nth = number("E2E_FAIL_NTH", 1);
  g_times = number("E2E_FAIL_TIMES", 1);
  g_fork_nth = number("E2E_FAIL_FORK", 0);
  g_pipe = number("E2E_FAIL_PIPE", 0) != 0;
  const char *at = getenv("E2E_SIGINT_AT");
  if (at != nullptr) strncpy(g_sigint_at, at, sizeof g_sigint_at - 1);
  g_armed = true;
}

bool should_fail(SizeFault &fault, size_t size) {
  if (!g_armed || !fault.on || size != fault.size) return false;
  long call = ++fault.seen;
  if (call < g_nth) return false;
  return g_times == 0 || call < g_nth + g_times;
}

// dlsym may allocate (older C libraries calloc their error state); what
// it asks for while a lookup runs comes from here and is never freed.
int g_resolving = 0;
alignas(max_align_t) unsigned char g_bootstrap[4096];
size_t g_bootstrap_used = 0;

void *bootstrap_alloc(size_t size) {
  const size_t at = (g_bootstrap_used + alignof(max_align_t) - 1) & ~(alignof(max_align_t) - 1);
  if (size > sizeof g_bootstrap - at) return nullptr;
  g_bootstrap_used = at + size;
  return g_bootstrap + at;
}

bool from_bootstrap(const void *p) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  const uintptr_t start = reinterpret_cast<uintptr_t>(g_bootstrap);
  return at >= start && at < start + sizeof g_bootstrap;
}

template <typename Fn>
Fn next(const char *name) {
  ++g_resolving;
  Fn fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
  --g_resolving;
  return fn;
}

using MallocFn = void *(*)(size_t);
using CallocFn = void *(*)(size_t, size_t);
using FreeFn = void (*)(void *);
MallocFn g_real_malloc = nullptr;
CallocFn g_real_calloc = nullptr;
FreeFn g_real_free = nullptr;

}  // namespace

extern "C" {

void *malloc(size_t size) {
  if (should_fail(g_malloc, size)) {
    errno = ENOMEM;
    return nullptr;
  }
  if (g_real_malloc == nullptr) {
    if (g_resolving > 0) return bootstrap_alloc(size);
    g_real_malloc = next<MallocFn>("malloc");
  }
  return g_real_malloc(size);
}

void *calloc(size_t count, size_t size) {
  if (should_fail(g_calloc, count * size)) {
    errno = ENOMEM;
    return nullptr;
  }
  if (g_real_calloc == nullptr) {
    // The buffer is static, hence already zero.
    if (g_resolving > 0) {
      return count != 0 && size > SIZE_MAX / count ? nullptr : bootstrap_alloc(count * size);
    }
    g_real_calloc = next<CallocFn>("calloc");
  }
  return g_real_calloc(count, size);
}

void free(void *p) {
  if (p == nullptr || from_bootstrap(p)) return;
  if (g_real_free == nullptr) {
    // Freed during a lookup, before free itself is known: kept.
    if (g_resolving > 0) return;
    g_real_free = next<FreeFn>("free");
  }
  g_real_free(p);
}

pid_t fork(void) {
  if (g_armed && ++g_forks == g_fork_nth) {
    errno = EAGAIN;
    return -1;
  }
  static auto real = next<pid_t (*)(void)>("fork");
  return real();
}

int pipe(int fds[2]) {
  if (g_armed && g_pipe) {
    errno = EMFILE;
    return -1;
  }
  static auto real = next<int (*)(int *)>("pipe");
  return real(fds);
}

char *getenv(const char *name) {
  static auto real = next<char *(*)(const char *)>("getenv");
  if (g_armed && g_sigint_at[0] != '\0' && strcmp(name, g_sigint_at) == 0) raise(SIGINT);
  return real(name);
}

int open(const char *path, int flags, ...) {
  static auto real = next<int (*)(const char *, int, ...)>("open");
  static const char kOpen[] = "open:";
  if (g_armed && strncmp(g_sigint_at, kOpen, sizeof kOpen - 1) == 0 &&
      strcmp(path, g_sigint_at + sizeof kOpen - 1) == 0)
    raise(SIGINT);
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return real(path, flags, mode);
}

// Reads its setting on first use, apart from the other faults.
DIR *fdopendir(int fd) {
  static auto real = next<DIR *(*)(int)>("fdopendir");
  static const char *tail = g_armed ? getenv("E2E_FAIL_FDOPENDIR") : nullptr;
  static long failed = 0;
  if (tail != nullptr && (g_times == 0 || failed < g_times)) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    size_t length = strlen(tail);
    if (n >= 0 && static_cast<size_t>(n) >= length &&
        memcmp(path + n - static_cast<ssize_t>(length), tail, length) == 0) {
      ++failed;
      errno = ENOMEM;
      return nullptr;
    }
  }
  return real(fd);
}

}  // extern "C"
