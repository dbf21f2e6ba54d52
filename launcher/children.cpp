// The two children: closing what a child must not inherit, replacing it by
// its program, and telling the parent when that failed. Starting and
// waiting for one: launcher/interrupt.cpp.
#include <errno.h>
#include <fcntl.h>
#include <search.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include "launcher/launcher.h"

// Above this soft limit the walk stops past the highest kept number and
// close_from does the rest.
static const unsigned long kWalkLimit = 65536;
// Where close_from stops on a system without closefrom.
static const unsigned long kFallbackTop = 1UL << 20;

extern "C" {

int compare_fd(const void *a, const void *b) {
  return *static_cast<const int *>(a) - *static_cast<const int *>(b);
}

}  // extern "C"

static int highest_kept(const int *keep, int count) {
  int highest = -1;
  for (int i = 0; i < count; ++i)
    if (keep[i] > highest) highest = keep[i];
  return highest;
}

// The soft limit, or 1024 when it cannot be read; never below the kept
// numbers, so that close_from can start there.
static unsigned long walk_bound(const int *keep, int count) {
  unsigned long bound = 1024;
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    const bool huge = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kWalkLimit;
    bound = huge ? 0 : static_cast<unsigned long>(limit.rlim_cur);
  }
  const unsigned long past_kept = static_cast<unsigned long>(highest_kept(keep, count) + 1);
  return bound > past_kept ? bound : past_kept;
}

static bool is_kept(int fd, const int *keep, int count) {
  size_t n = static_cast<size_t>(count);
  return lfind(&fd, keep, &n, sizeof(int), compare_fd) != nullptr;
}

// Closes every number from lowest up; allocates nothing, so it is safe
// between fork and exec.
static void close_from(int lowest) {
#if defined(HAVE_CLOSEFROM)
  closefrom(lowest);
#else
  unsigned long top = kFallbackTop;
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_max != RLIM_INFINITY &&
      limit.rlim_max < top)
    top = static_cast<unsigned long>(limit.rlim_max);
  for (unsigned long fd = static_cast<unsigned long>(lowest); fd < top; ++fd)
    close(static_cast<int>(fd));
#endif
}

// A caller that lowered the soft limit after opening descriptors leaves
// them above it, so the walk below the limit is not the end.
extern "C" void close_other_fds(const int *keep, int count) {
  const unsigned long bound = walk_bound(keep, count);
  for (unsigned long fd = 0; fd < bound; ++fd)
    if (!is_kept(static_cast<int>(fd), keep, count)) close(static_cast<int>(fd));
  close_from(static_cast<int>(bound));
}

void exec_or_die(const char *file, char *const argv[]) {
  execvp(file, argv);
  _exit(1);
}

// A launcher started with 0, 1 or 2 closed gets new descriptors there,
// where the children and the messages expect their streams.
int cloexec_above_stdio(int fd) {
  if (fd < 0) return fd;
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD, 3);
  close(fd);
  if (moved >= 0) fcntl(moved, F_SETFD, FD_CLOEXEC);
  return moved;
}

int open_pipe_above_stdio(int ends[2]) {
  int made[2];
  if (pipe(made) == 0) {
    for (int i = 0; i < 2; ++i) ends[i] = cloexec_above_stdio(made[i]);
    if (ends[0] >= 0 && ends[1] >= 0) return 0;
    for (int i = 0; i < 2; ++i)
      if (ends[i] >= 0) close(ends[i]);
  }
  ends[0] = ends[1] = -1;
  return -1;
}

void exec_or_report(const char *file, char *const argv[], int report_fd) {
  execvp(file, argv);
  const int error = errno;
  if (report_fd >= 0) {
    const ssize_t ignored = write(report_fd, &error, sizeof error);
    (void)ignored;
  }
  _exit(1);
}

// The read ends as soon as the exec has closed the write end, or the child
// has written its errno and ended; an interrupt cuts it short.
int read_exec_report(int read_fd) {
  if (read_fd < 0) return 0;
  int error = 0;
  for (;;) {
    const ssize_t got = read(read_fd, &error, sizeof error);
    if (got == static_cast<ssize_t>(sizeof error)) return error;
    if (got >= 0 || errno != EINTR) return 0;
    exit_if_interrupted();
  }
}
