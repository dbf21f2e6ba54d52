// SIGINT: the handler only records the interrupt; the main flow turns it
// into exit(1) in ordinary context, where the exit-time handlers may
// allocate, print and free.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "launcher/launcher.h"

static volatile sig_atomic_t s_interrupted = 0;
static volatile sig_atomic_t s_wake_fd = -1;
static volatile sig_atomic_t s_null_fd = -1;

extern "C" void catch_int(int) {
  s_interrupted = 1;
  const int wake = s_wake_fd;
  if (wake < 0) return;
  // dup2 is async-signal-safe; it closes the pipe end under a blocked
  // write, which then returns, and makes any later write fail with EBADF.
  const int saved = errno;
  dup2(s_null_fd, wake);
  s_wake_fd = -1;
  errno = saved;
}

// No SA_RESTART, so a blocking call returns EINTR and the caller gets to
// check_interrupt; no SA_RESETHAND, so every later SIGINT is caught too.
void route_interrupt(void) {
  struct sigaction action = {};
  action.sa_handler = catch_int;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

void check_interrupt(void) {
  if (s_interrupted) exit(1);
}

void arm_wake_fd(int fd) {
  if (s_null_fd < 0) s_null_fd = open("/dev/null", O_RDONLY);
  if (s_null_fd < 0) return;
  s_wake_fd = fd;
}

void disarm_wake_fd(void) {
  s_wake_fd = -1;
  if (s_null_fd >= 0) close(s_null_fd);
  s_null_fd = -1;
}
