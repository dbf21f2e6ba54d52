// SIGINT ends the run with status 1 in ordinary context, where the
// exit-time handlers may allocate, print and free. catch_int reaches the
// main flow by three channels:
//  - the flag, tested at the boundaries between steps (exit_if_interrupted);
//  - in the waits for a child, SIGINT is unblocked only inside ppoll or
//    pselect, so it cannot land between the test and the sleep;
//  - while a pipe end is armed, a read-only descriptor that it puts over
//    that end, so that a blocked or coming write on it fails at once.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#else
#include <sys/select.h>
#endif

#include "launcher/launcher.h"

// Time that a child busy in the workspace gets to end after an interrupt.
static const time_t kGraceSeconds = 2;

static volatile sig_atomic_t s_interrupted = 0;
static volatile sig_atomic_t s_wake_fd = -1;
static volatile sig_atomic_t s_null_fd = -1;

// Async-signal-safe: dup2 closes the pipe end under a blocked write, which
// then returns, and makes every later write on that number fail with EBADF.
// Done twice it changes nothing more.
static void cut_off_wake_fd(void) {
  const int wake = s_wake_fd;
  if (wake < 0) return;
  const int saved = errno;
  dup2(s_null_fd, wake);
  s_wake_fd = -1;
  errno = saved;
}

extern "C" void catch_int(int) {
  s_interrupted = 1;
  cut_off_wake_fd();
}

// No SA_RESTART, so a blocking call returns EINTR and the caller gets to
// exit_if_interrupted; no SA_RESETHAND, so every later SIGINT is caught too.
void route_interrupt(void) {
  struct sigaction action = {};
  action.sa_handler = catch_int;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

void exit_if_interrupted(void) {
  if (s_interrupted) exit(1);
}

// Armed first, tested after: an interrupt that came before is seen here,
// one that comes after is the handler's.
void arm_wake_fd(int fd) {
  if (s_null_fd < 0) s_null_fd = open("/dev/null", O_RDONLY);
  if (s_null_fd < 0) return;
  s_wake_fd = fd;
  if (s_interrupted) cut_off_wake_fd();
}

void disarm_wake_fd(void) {
  s_wake_fd = -1;
  if (s_null_fd >= 0) close(s_null_fd);
  s_null_fd = -1;
}

static void end_child_on_interrupt(int) { _exit(1); }

static void block_interrupt(sigset_t *old) {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigprocmask(SIG_BLOCK, &block, old);
}

// SIGINT stays blocked across fork, so the child can install its own
// handler before any interrupt reaches it; an interrupt that came before
// stops the fork.
pid_t start_child(void) {
  sigset_t old;
  block_interrupt(&old);
  exit_if_interrupted();
  const pid_t pid = fork();
  if (pid == 0) {
    struct sigaction action = {};
    action.sa_handler = end_child_on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return pid;
}

// A descriptor that becomes readable when the child ends; -1 where the
// system has none.
static int open_child_fd(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Rounded up, so that a wait until moment never ends before it.
static long ms_until(const struct timespec *moment) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long ns = (static_cast<long long>(moment->tv_sec) - now.tv_sec) * 1000000000LL +
                       (moment->tv_nsec - now.tv_nsec);
  return static_cast<long>(ns > 0 ? (ns + 999999) / 1000000 : ns / 1000000);
}

// Sleeps with mask in place until child_fd is readable, a signal comes, or
// limit_ms has passed (-1: no limit). Without child_fd it looks again after
// a short while.
static int sleep_unblocked(int child_fd, const sigset_t *mask, long limit_ms) {
  static const long kPollMs = 50;
  if (child_fd < 0 && (limit_ms < 0 || limit_ms > kPollMs)) limit_ms = kPollMs;
  struct timespec limit = {limit_ms / 1000, (limit_ms % 1000) * 1000000};
  const struct timespec *timeout = limit_ms < 0 ? nullptr : &limit;
#if defined(__linux__)
  struct pollfd watch = {child_fd, POLLIN, 0};
  if (child_fd >= 0) return ppoll(&watch, 1, timeout, mask);
  return ppoll(nullptr, 0, timeout, mask);
#else
  return pselect(0, nullptr, nullptr, nullptr, timeout, mask);
#endif
}

// A child_fd that the system refuses is dropped, and the sleep polls.
static void sleep_for_child(int *child_fd, const sigset_t *mask, long limit_ms) {
  if (sleep_unblocked(*child_fd, mask, limit_ms) < 0 && errno != EINTR && *child_fd >= 0) {
    close(*child_fd);
    *child_fd = -1;
  }
}

// Once busy_from has come, the child may be writing into the workspace: it
// gets kGraceSeconds to end before the clean-up removes the tree. Later
// interrupts only cut a sleep short; the deadline holds.
[[noreturn]] static void exit_after_grace(pid_t pid, int child_fd, const sigset_t *mask,
                                          const struct timespec *busy_from) {
  if (busy_from != nullptr && ms_until(busy_from) <= 0) {
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += kGraceSeconds;
    int status;
    long left;
    while (waitpid(pid, &status, WNOHANG) == 0 && (left = ms_until(&deadline)) > 0)
      sleep_for_child(&child_fd, mask, left);
  }
  exit(1);
}

// SIGINT is blocked from the flag test until the sleep unblocks it
// atomically, so an interrupt cannot slip in between and go unseen. SIGCHLD
// is left as inherited: when it is ignored the child is not kept, and
// waitpid reports -1 once it has ended.
static pid_t wait_blocked(pid_t pid, int *status, const sigset_t *mask,
                          const struct timespec *busy_from) {
  int child_fd = open_child_fd(pid);
  pid_t result;
  for (;;) {
    if (s_interrupted) exit_after_grace(pid, child_fd, mask, busy_from);
    result = waitpid(pid, status, WNOHANG);
    if (result != 0) break;
    sleep_for_child(&child_fd, mask, -1);
  }
  if (child_fd >= 0) close(child_fd);
  return result;
}

pid_t wait_busy_child(pid_t pid, int *status, const struct timespec *busy_from) {
  sigset_t old;
  block_interrupt(&old);
  const pid_t result = wait_blocked(pid, status, &old, busy_from);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  exit_if_interrupted();
  return result;
}

pid_t wait_child(pid_t pid, int *status) { return wait_busy_child(pid, status, nullptr); }
