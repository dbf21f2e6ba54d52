// SIGINT: flagged by the handler and turned into exit(1) by the main flow,
// cutting off an armed pipe end and ending a wait (after a grace for a
// busy child); children end themselves before exec and start their
// program with SIGINT at its default action.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "launcher/launcher.h"
#include "scratch.h"

namespace {

void say(const char *text) { (void)!write(2, text, strlen(text)); }

// SIGINT to this process after first_ms, then every every_ms (0: once).
void interrupt_timer(long first_ms, long every_ms) {
  struct sigevent event = {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGINT;
  timer_t timer;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) abort();
  struct itimerspec when = {};
  when.it_value.tv_sec = first_ms / 1000;
  when.it_value.tv_nsec = (first_ms % 1000) * 1000000;
  when.it_interval.tv_sec = every_ms / 1000;
  when.it_interval.tv_nsec = (every_ms % 1000) * 1000000;
  timer_settime(timer, 0, &when, nullptr);
}

void interrupt_after(long ms) { interrupt_timer(ms, 0); }
void interrupt_every(long ms) { interrupt_timer(ms, ms); }

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void report_cleanup() { say("[clean-up ran]"); }

// A pipe end that an interrupt has cut off fails the next write at once,
// so a decoder that tested nothing cannot block on it; the arming itself
// sees an interrupt that came before it.
TEST(InterruptDeathTest, CutsOffTheArmedDescriptor) {
  for (bool before_arming : {false, true}) {
    SCOPED_TRACE(before_arming ? "raised before the arming" : "raised once armed");
    EXPECT_EXIT(
        {
          route_interrupt();
          atexit(report_cleanup);
          int ends[2];
          if (pipe(ends) != 0) _exit(2);
          if (before_arming) raise(SIGINT);
          arm_wake_fd(ends[1]);
          if (!before_arming) raise(SIGINT);
          const bool cut = write(ends[1], "x", 1) == -1 && errno == EBADF;
          disarm_wake_fd();
          say(cut ? "[write failed]" : "[write went through]");
          exit_if_interrupted();
          _exit(3);
        },
        ::testing::ExitedWithCode(1), "^\\[write failed\\]\\[clean-up ran\\]$");
  }
}

TEST(InterruptDeathTest, WakesAWriteBlockedOnAFullPipe) {
  EXPECT_EXIT(
      {
        route_interrupt();
        int ends[2];
        if (pipe(ends) != 0) _exit(2);
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        char block[4096] = {};
        while (write(ends[1], block, sizeof block) > 0) {
        }
        fcntl(ends[1], F_SETFL, 0);
        arm_wake_fd(ends[1]);
        interrupt_after(100);
        const ssize_t written = write(ends[1], block, sizeof block);
        disarm_wake_fd();
        say(written < static_cast<ssize_t>(sizeof block) ? "[woken]" : "[not woken]");
        exit_if_interrupted();
        _exit(3);
      },
      ::testing::ExitedWithCode(1), "^\\[woken\\]$");
}

// The wait ends on the interrupt, not when the child does: the exit-time
// handler still finds the child running.
pid_t g_sleeper = -1;

void report_sleeper() {
  int status;
  say(waitpid(g_sleeper, &status, WNOHANG) == 0 ? "[child running]" : "[child gone]");
  kill(g_sleeper, SIGKILL);
}

void wait_interrupted(bool before_wait) {
  route_interrupt();
  g_sleeper = start_child();
  if (g_sleeper == 0) {
    char sleep_name[] = "sleep", seconds[] = "30";
    char *args[] = {sleep_name, seconds, nullptr};
    exec_or_die("sleep", args);
  }
  atexit(report_sleeper);
  if (before_wait)
    raise(SIGINT);
  else
    interrupt_after(200);
  int status;
  wait_child(g_sleeper, &status);
  _exit(3);
}

TEST(InterruptDeathTest, EndsAWaitInProgress) {
  EXPECT_EXIT(wait_interrupted(false), ::testing::ExitedWithCode(1), "^\\[child running\\]$");
}

TEST(InterruptDeathTest, EndsAWaitThatHasNotBegun) {
  EXPECT_EXIT(wait_interrupted(true), ::testing::ExitedWithCode(1), "^\\[child running\\]$");
}

// A child busy in the workspace gets up to 2 s to end after an interrupt,
// one still before its busy moment none; interrupts that keep coming cut
// neither the grace short nor the clean-up.
struct GraceCase {
  const char *name;
  const char *child_runs;  // seconds, for sleep
  long busy_in_seconds;    // from the start of the wait
  const char *expected;
};

timespec g_interrupted_at;

double seconds_since(const timespec &then) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - then.tv_sec) +
         static_cast<double>(now.tv_nsec - then.tv_nsec) / 1e9;
}

void report_grace() {
  report_sleeper();
  const double waited = seconds_since(g_interrupted_at);
  say(waited >= 2.0 ? "[after the grace]" : waited < 1.0 ? "[at once]" : "[in between]");
}

[[noreturn]] void wait_busy_interrupted(const GraceCase &c) {
  route_interrupt();
  g_sleeper = start_child();
  if (g_sleeper == 0) {
    char sleep_name[] = "sleep";
    char *args[] = {sleep_name, const_cast<char *>(c.child_runs), nullptr};
    exec_or_die("sleep", args);
  }
  atexit(report_grace);
  timespec busy_from;
  clock_gettime(CLOCK_MONOTONIC, &busy_from);
  g_interrupted_at = busy_from;
  busy_from.tv_sec += c.busy_in_seconds;
  raise(SIGINT);
  interrupt_every(100);
  int status;
  wait_busy_child(g_sleeper, &status, &busy_from);
  _exit(3);
}

class GraceTest : public ::testing::TestWithParam<GraceCase> {};

TEST_P(GraceTest, EndsTheRunOnceTheChildHasHadItsTime) {
  EXPECT_EXIT(wait_busy_interrupted(GetParam()), ::testing::ExitedWithCode(1), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Interrupted, GraceTest,
    ::testing::Values(
        GraceCase{"BusyChildThatEnds", "0.3", -1, "^\\[child gone\\]\\[at once\\]$"},
        GraceCase{"BusyChildThatGoesOn", "30", -1, "^\\[child running\\]\\[after the grace\\]$"},
        GraceCase{"ChildBeforeItsBusyMoment", "30", 10, "^\\[child running\\]\\[at once\\]$"}),
    [](const ::testing::TestParamInfo<GraceCase> &info) { return std::string(info.param.name); });

TEST(WaitChild, GivesTheChildsStatus) {
  const pid_t pid = start_child();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char sh[] = "sh", c[] = "-c", script[] = "exit 3";
    char *args[] = {sh, c, script, nullptr};
    exec_or_die("sh", args);
  }
  int status = 0;
  EXPECT_EQ(wait_child(pid, &status), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

// With SIGCHLD ignored an ended child is not kept, and the wait fails.
TEST(WaitChild, FailsWhenSigchldIsIgnored) {
  signal(SIGCHLD, SIG_IGN);
  const pid_t pid = start_child();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char name[] = "true";
    char *args[] = {name, nullptr};
    exec_or_die("true", args);
  }
  int status = 0;
  const pid_t result = wait_child(pid, &status);
  signal(SIGCHLD, SIG_DFL);
  EXPECT_EQ(result, -1);
}

TEST(WaitChild, ChildWhoseExecFailsEndsWithOne) {
  const pid_t pid = start_child();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char name[] = "/nonexistent/program";
    char *args[] = {name, nullptr};
    exec_or_die(name, args);
  }
  int status = 0;
  ASSERT_EQ(wait_child(pid, &status), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// In a process of its own that routes SIGINT as the launcher does: a child
// interrupted before its exec ends with 1, runs no exit-time handler and
// writes out none of the buffered output it inherited.
std::string g_handler_log;

void log_handler() { std::ofstream(g_handler_log, std::ios::app) << "ran "; }

[[noreturn]] void interrupt_child_before_exec(const std::string &out) {
  route_interrupt();
  atexit(log_handler);
  FILE *buffered = fopen(out.c_str(), "w");
  if (buffered == nullptr) _exit(10);
  setvbuf(buffered, nullptr, _IOFBF, 4096);
  fputs("once", buffered);
  const pid_t pid = start_child();
  if (pid == 0) {
    raise(SIGINT);
    _exit(7);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) _exit(11);
  fclose(buffered);
  if (!WIFEXITED(status)) _exit(12);
  if (WEXITSTATUS(status) != 1) _exit(20 + WEXITSTATUS(status));
  _exit(0);
}

TEST(StartChild, InterruptBeforeExecEndsTheChildAlone) {
  ScratchDir dir;
  g_handler_log = dir / "handlers";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) interrupt_child_before_exec(dir / "out");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "27: the child carried on after SIGINT";
  EXPECT_EQ(read_file(dir / "out"), "once");
  EXPECT_EQ(read_file(g_handler_log), "");
}

// exec resets a caught SIGINT to its default; the mask must not stay
// blocked, whatever the launcher inherited as disposition.
TEST(StartChild, ProgramStartsWithSigintAtDefault) {
  ScratchDir dir;
  const std::string out = dir / "status";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGINT, SIG_IGN);
    route_interrupt();
    const pid_t child = start_child();
    if (child == 0) {
      const std::string script = "grep -E '^Sig(Ign|Blk|Cgt)' /proc/self/status > " + out;
      char sh[] = "sh", c[] = "-c";
      char *args[] = {sh, c, const_cast<char *>(script.c_str()), nullptr};
      exec_or_die("sh", args);
    }
    int status;
    _exit(child > 0 && wait_child(child, &status) == child ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string text = read_file(out);
  ASSERT_FALSE(text.empty()) << "no /proc/self/status";
  // Each line is "SigXxx:\t<16 hex digits>"; SIGINT is bit 1 of the last digit.
  for (const char *field : {"SigIgn:", "SigBlk:", "SigCgt:"}) {
    const size_t at = text.find(field);
    ASSERT_NE(at, std::string::npos) << field;
    const size_t end = text.find('\n', at);
    const char last = text[end - 1];
    const int digit = last <= '9' ? last - '0' : last - 'a' + 10;
    EXPECT_EQ(digit & 2, 0) << field << " has SIGINT set: " << text.substr(at, end - at);
  }
}

}  // namespace
