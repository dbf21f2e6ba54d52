// Ctrl-C at each stage of a run: the launcher ends with 1 promptly and
// leaves no workspace; children before their exec end too.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "harness.h"
#include "texts.h"

namespace e2e {
namespace {

// A launcher that first finishes the sleep, the decode or the wait takes
// seconds longer; a prompt one ends in milliseconds.
constexpr double kPrompt = 2.0;
// Past the archive tool's 10 s delay, with room to spare.
constexpr double kPastTarDelay = 12.0;
// What tar, busy in the workspace, is given to end after an interrupt.
constexpr double kTarGrace = 2.0;
// A raised interrupt leaves no decode and no wait to finish.
constexpr double kAtOnce = 1.0;

void ExpectPromptEnd(const Outcome &o) {
  ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
  EXPECT_EQ(o.code, 1);
  EXPECT_GE(o.after_interrupt, 0);
  EXPECT_LT(o.after_interrupt, kPrompt);
}

void ExpectLineAtMostOnce(const Outcome &o) {
  if (!o.out.empty()) {
    EXPECT_EQ(o.out, PleaseWaitLine(Utf8()));
  }
}

void WaitUntilRunTime(const Outcome &o, double seconds) {
  if (o.seconds < seconds) usleep(static_cast<useconds_t>((seconds - o.seconds) * 1e6));
}

using InterruptTest = E2eTest;

// The fault library raises SIGINT inside the launcher when it reads LANG
// (before the option check) or TMPDIR (right after SIGINT is routed), or
// opens /dev/null (between the first fork and the arming of the pipe end:
// a decoder that missed it would block for 10 s on a pipe that a payload
// of many files fills).
struct RaisedCase {
  const char *name;
  const char *at;
  std::vector<std::string> args;
  std::vector<std::string> with;
  enum { kKilled, kUsage, kEndsWithOne } end;
  const char *installer = "e2e_recorder";
};

void PrintTo(const RaisedCase &c, std::ostream *os) { *os << c.name; }

class RaisedTest : public E2eTest, public ::testing::WithParamInterface<RaisedCase> {};

TEST_P(RaisedTest, ActsAsRoutedAtThatMoment) {
  const RaisedCase &c = GetParam();
  Launch run = Recorder();
  run.exe = Installer(c.installer);
  run.args = c.args;
  run.with = c.with;
  run.env.push_back("LD_PRELOAD=" + FaultLibrary());
  run.env.push_back("E2E_FAIL_EXE=" + std::filesystem::canonical(run.exe).string());
  run.env.push_back(std::string("E2E_SIGINT_AT=") + c.at);
  Outcome o = Execute(run);
  switch (c.end) {
    case RaisedCase::kKilled:
      EXPECT_FALSE(o.exited);
      EXPECT_EQ(o.signal, SIGINT);
      EXPECT_EQ(o.out, "");
      break;
    case RaisedCase::kUsage:
      ASSERT_TRUE(o.exited);
      EXPECT_EQ(o.code, 0);
      EXPECT_EQ(o.out, UsageText(Utf8(), false));
      break;
    case RaisedCase::kEndsWithOne:
      ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
      EXPECT_EQ(o.code, 1);
      ExpectLineAtMostOnce(o);
      EXPECT_LT(o.seconds, kAtOnce);
      break;
  }
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(ScriptRan());
}

INSTANTIATE_TEST_SUITE_P(
    Raised, RaisedTest,
    ::testing::Values(
        RaisedCase{"BeforeOptionsDefault", "LANG", {}, {}, RaisedCase::kKilled},
        RaisedCase{"BeforeOptionsIgnored", "LANG", {"-h"}, {"--ignore=INT"}, RaisedCase::kUsage},
        RaisedCase{"AfterRouting", "TMPDIR", {}, {}, RaisedCase::kEndsWithOne},
        RaisedCase{"AfterRoutingInheritedIgnored",
                   "TMPDIR",
                   {},
                   {"--ignore=INT"},
                   RaisedCase::kEndsWithOne},
        RaisedCase{"BetweenForkAndArming",
                   "open:/dev/null",
                   {},
                   {},
                   RaisedCase::kEndsWithOne,
                   "e2e_many"}),
    CaseName());

struct StageCase {
  const char *name;
  const char *installer;
  Interrupt interrupt;
  std::vector<std::string> with;
  bool tar_may_run;
};

void PrintTo(const StageCase &c, std::ostream *os) { *os << c.name; }

class StageTest : public E2eTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(StageTest, EndsPromptlyWithOneAndNoWorkspace) {
  const StageCase &c = GetParam();
  Launch run = Recorder();
  run.exe = Installer(c.installer);
  run.interrupt = c.interrupt;
  run.with = c.with;
  Outcome o = Execute(run);
  ExpectPromptEnd(o);
  ExpectLineAtMostOnce(o);
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(ScriptRan());
  if (!c.tar_may_run) {
    // The archive-tool child must have ended before its exec.
    WaitUntilRunTime(o, kPastTarDelay);
    EXPECT_FALSE(TarRan());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, StageTest,
    ::testing::Values(
        StageCase{"RightAfterStart", "e2e_recorder", {Interrupt::kAfterStart, 50, true}, {}, false},
        StageCase{
            "DuringTheDelay", "e2e_recorder", {Interrupt::kAfterStart, 3000, true}, {}, false},
        StageCase{"DuringTheDelaySigintIgnored",
                  "e2e_recorder",
                  {Interrupt::kAfterStart, 3000, true},
                  {"--ignore=INT"},
                  false},
        StageCase{"DuringTheDecode", "e2e_bulk", {Interrupt::kTarStarted, 300, true}, {}, true}),
    CaseName());

struct ScriptCase {
  const char *name;
  bool group;
};

void PrintTo(const ScriptCase &c, std::ostream *os) { *os << c.name; }

class WhileScriptRunsTest : public E2eTest, public ::testing::WithParamInterface<ScriptCase> {};

// The launcher does not wait for the script, nor signal it: alone, the
// script goes on; with the whole group, its own default action ends it.
TEST_P(WhileScriptRunsTest, EndsWithoutWaitingForTheScript) {
  Launch run = Recorder();
  run.env.push_back("E2E_BEATS=150");
  run.interrupt = {Interrupt::kScriptStarted, 200, GetParam().group};
  script_left_running_ = !GetParam().group;
  Outcome o = Execute(run);
  ExpectPromptEnd(o);
  EXPECT_EQ(o.out, PleaseWaitLine(Utf8()));
  std::string pwd = ReadFile(Rec("pwd"));
  ASSERT_FALSE(pwd.empty());
  pwd.pop_back();
  EXPECT_FALSE(Exists(pwd));

  size_t beats = ReadFile(Rec("heartbeat")).size();
  usleep(800 * 1000);
  size_t later = ReadFile(Rec("heartbeat")).size();
  if (GetParam().group) {
    EXPECT_EQ(later, beats);
  } else {
    EXPECT_GT(later, beats);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, WhileScriptRunsTest,
                         ::testing::Values(ScriptCase{"LauncherAlone", false},
                                           ScriptCase{"WholeGroup", true}),
                         CaseName());

class WhileTarUnpacksTest : public E2eTest, public ::testing::WithParamInterface<int> {};

// A supervisor's kill -INT reaches the launcher alone: tar goes on with
// what the pipe holds, creating files, and must have ended before the
// clean-up removes the tree.
TEST_P(WhileTarUnpacksTest, LauncherAloneLeavesNoWorkspace) {
  Launch run = Recorder();
  run.exe = Installer("e2e_many");
  run.interrupt = {Interrupt::kTarStarted, 20 + 30 * GetParam(), false};
  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
  EXPECT_EQ(o.code, 1);
  EXPECT_GE(o.after_interrupt, 0);
  EXPECT_LT(o.after_interrupt, kPrompt + kTarGrace);
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(ScriptRan());
  ExpectNoWorkspace(tmp_);
}

INSTANTIATE_TEST_SUITE_P(Repeated, WhileTarUnpacksTest, ::testing::Range(0, 8));

class RandomMomentTest : public E2eTest, public ::testing::WithParamInterface<int> {};

// A run lasts about 13 s here (10 s delay, 3 s script); every moment up to
// 12 s falls inside it.
TEST_P(RandomMomentTest, EveryMomentEndsPromptlyAndCleanly) {
  std::mt19937 rng(1000 + GetParam());
  int delay_ms = 50 + static_cast<int>(rng() % 11951);
  Launch run = Recorder();
  run.env.push_back("E2E_BEATS=30");
  run.interrupt = {Interrupt::kAfterStart, delay_ms, true};
  Outcome o = Execute(run);
  SCOPED_TRACE("interrupted after " + std::to_string(delay_ms) + " ms");
  ExpectPromptEnd(o);
  ExpectLineAtMostOnce(o);
}

INSTANTIATE_TEST_SUITE_P(Stress, RandomMomentTest, ::testing::Range(0, 20));

}  // namespace
}  // namespace e2e
