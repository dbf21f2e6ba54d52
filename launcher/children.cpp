// The two children: closing what a child must not inherit, and replacing
// it by its program. Starting and waiting for one: launcher/interrupt.cpp.
#include <search.h>
#include <sys/resource.h>
#include <unistd.h>

#include "launcher/launcher.h"

// Above this soft limit one call closes the rest instead of a walk.
static const unsigned long kWalkLimit = 65536;

extern "C" {

int compare_fd(const void *a, const void *b) {
  return *static_cast<const int *>(a) - *static_cast<const int *>(b);
}

}  // extern "C"

static unsigned long descriptor_limit(void) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kWalkLimit) return ~0UL;
  return static_cast<unsigned long>(limit.rlim_cur);
}

static bool is_kept(int fd, const int *keep, int count) {
  size_t n = static_cast<size_t>(count);
  return lfind(&fd, keep, &n, sizeof(int), compare_fd) != nullptr;
}

static int highest_kept(const int *keep, int count) {
  int highest = -1;
  for (int i = 0; i < count; ++i)
    if (keep[i] > highest) highest = keep[i];
  return highest;
}

extern "C" void close_other_fds(const int *keep, int count) {
  unsigned long limit = descriptor_limit();
  const bool unbounded = limit == ~0UL;
  if (unbounded) limit = static_cast<unsigned long>(highest_kept(keep, count) + 1);
  for (unsigned long fd = 0; fd < limit; ++fd)
    if (!is_kept(static_cast<int>(fd), keep, count)) close(static_cast<int>(fd));
  // closefrom allocates nothing, so it is safe between fork and exec.
  if (unbounded) closefrom(static_cast<int>(limit));
}

void exec_or_die(const char *file, char *const argv[]) {
  execvp(file, argv);
  _exit(1);
}
