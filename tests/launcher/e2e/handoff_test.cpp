// What tar and the install script are handed: arguments, directory,
// descriptors, environment and signal dispositions.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "harness.h"
#include "texts.h"

namespace e2e {
namespace {

std::string Line(const std::string &path) {
  std::string s = ReadFile(path);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

bool StartsWith(const std::string &s, const std::string &prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

class HandoffTest : public E2eTest {
 protected:
  void ExpectNormalEnd(const Outcome &o) {
    ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, PleaseWaitLine(Utf8()));
    EXPECT_EQ(o.err, "");
  }
};

TEST_F(HandoffTest, ScriptAndTarGetExactlyWhatTheyAreOwed) {
  std::filesystem::create_directories(tmp_ + "/e2e-link-target");
  std::ofstream(tmp_ + "/e2e-link-target/keep") << "keep";
  Launch run = Recorder();
  run.args = {"--install_path=/opt/a b", "--install_path='q\"x\\ $HOME *",
              "--install_path=\xe6\x97\xa5\xff\x01", "--install_path=/opt/a b"};
  Outcome o = Execute(run);
  ExpectNormalEnd(o);
  ASSERT_TRUE(ScriptRan());
  ASSERT_TRUE(TarRan());

  auto argv = RecordedArgv();
  std::vector<std::string> expected = run.args;
  expected.insert(expected.begin(), argv.at(0));
  expected.push_back("--lzma=" + start_);
  EXPECT_EQ(argv, expected);

  // The script is executed relative to the workspace, and the system hands
  // a script the name it was executed by in place of the list's first entry.
  std::string pwd = Line(Rec("pwd"));
  EXPECT_EQ(argv.at(0), "./KarvoTeskil/INSTALL");
  auto env = SplitNul(ReadFile(Rec("environ")));
  auto given = run.env;
  std::sort(env.begin(), env.end());
  std::sort(given.begin(), given.end());
  EXPECT_EQ(env, given);
  std::map<int, std::string> script_fds{
      {0, "/dev/null"}, {1, run.record + "/launcher.out"}, {2, run.record + "/launcher.err"}};
  EXPECT_EQ(Descriptors(ReadFile(Rec("fds"))), script_fds);
  std::string sigs = ReadFile(Rec("signals"));
  EXPECT_FALSE(InMask(SignalMask(sigs, "SigIgn"), SIGINT)) << sigs;

  EXPECT_EQ(SplitNul(ReadFile(Rec("tar.argv"))), (std::vector<std::string>{"-xf", "-"}));
  EXPECT_EQ(Line(Rec("tar.pwd")), pwd);
  auto tar_fds = Descriptors(ReadFile(Rec("tar.fds")));
  ASSERT_EQ(tar_fds.size(), 3u) << ReadFile(Rec("tar.fds"));
  EXPECT_TRUE(StartsWith(tar_fds[0], "pipe:")) << tar_fds[0];
  EXPECT_EQ(tar_fds[1], "/dev/null");
  EXPECT_EQ(tar_fds[2], "/dev/null");
  std::string tar_sigs = ReadFile(Rec("tar.signals"));
  EXPECT_FALSE(InMask(SignalMask(tar_sigs, "SigIgn"), SIGINT)) << tar_sigs;

  // The clean-up removed the links inside the workspace, not what they name.
  EXPECT_EQ(ReadFile(tmp_ + "/e2e-link-target/keep"), "keep");
  EXPECT_FALSE(Exists(pwd));
}

struct StateCase {
  const char *name;
  std::vector<std::string> with;
  bool pipe_ignored;
  bool std_fds_as_given;       // 0, 1 and 2 reach the script as the launcher had them
  std::vector<int> inherited;  // open in the launcher, in neither child
};

void PrintTo(const StateCase &c, std::ostream *os) { *os << c.name; }

class StartStateTest : public E2eTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StartStateTest, ChildrenStartCleanWhateverTheLauncherInherited) {
  const StateCase &c = GetParam();
  Launch run = Recorder();
  run.with = c.with;
  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited);
  EXPECT_EQ(o.code, 0);
  ASSERT_TRUE(ScriptRan());
  ASSERT_TRUE(TarRan());

  auto script_fds = Descriptors(ReadFile(Rec("fds")));
  for (const auto &[fd, target] : script_fds) EXPECT_LE(fd, 2) << fd << " -> " << target;
  if (c.std_fds_as_given) {
    EXPECT_EQ(script_fds.size(), 3u);
  }
  auto tar_fds = Descriptors(ReadFile(Rec("tar.fds")));
  ASSERT_EQ(tar_fds.size(), 3u) << ReadFile(Rec("tar.fds"));
  EXPECT_TRUE(StartsWith(tar_fds[0], "pipe:")) << tar_fds[0];
  EXPECT_EQ(tar_fds[1], "/dev/null");
  EXPECT_EQ(tar_fds[2], "/dev/null");
  for (const char *file : {"fds", "tar.fds"}) {
    auto open_numbers = OpenNumbers(ReadFile(Rec(file)));
    for (int fd : c.inherited)
      EXPECT_EQ(open_numbers.count(fd), 0u) << file << " holds " << fd << ":\n"
                                            << ReadFile(Rec(file));
  }

  // The shells catch SIGINT themselves when it comes to them at its
  // default; one that comes to them ignored they must leave ignored.
  for (const char *file : {"signals", "tar.signals"}) {
    std::string sigs = ReadFile(Rec(file));
    uint64_t ignored = SignalMask(sigs, "SigIgn");
    EXPECT_FALSE(InMask(ignored, SIGINT)) << file << ": " << sigs;
    EXPECT_EQ(InMask(ignored, SIGPIPE), c.pipe_ignored) << file << ": " << sigs;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inherited, StartStateTest,
    ::testing::Values(StateCase{"Descriptor5Open", {"--open-fd=5"}, false, true, {5}},
                      StateCase{"AboveALoweredSoftLimit",
                                {"--open-fd=40", "--open-fd=50", "--soft-nofile=32"},
                                false,
                                true,
                                {40, 50}},
                      StateCase{"SigintIgnored", {"--ignore=INT"}, false, true, {}},
                      StateCase{"SigpipeIgnored", {"--ignore=PIPE"}, true, true, {}},
                      StateCase{"StdinClosed", {"--close-fd=0"}, false, false, {}},
                      StateCase{"StdoutClosed", {"--close-fd=1"}, false, false, {}},
                      StateCase{"StderrClosed", {"--close-fd=2"}, false, false, {}}),
    CaseName());

// On a terminal the line appears at once; tar starts 10 s later.
TEST_F(HandoffTest, TarStartsTenSecondsAfterThePleaseWaitLine) {
  Launch run = Recorder();
  run.terminal = true;
  Outcome o = Execute(run, Utf8().please_wait);
  ASSERT_TRUE(o.exited);
  EXPECT_EQ(o.code, 0);
  ASSERT_GT(o.line_at, 0) << "no please-wait line on the terminal";
  ASSERT_TRUE(TarRan());
  double tar_at = std::stod(ReadFile(Rec("tar.time")));
  EXPECT_GE(tar_at - o.line_at, 9.95);
}

// Every byte of a large, partly incompressible payload reaches the disk
// through the pipe: the install script checks each file's checksum.
TEST_F(HandoffTest, LargePayloadArrivesIntact) {
  Launch run = Recorder();
  run.exe = Installer("e2e_bulk");
  Outcome o = Execute(run);
  ExpectNormalEnd(o);
  ASSERT_TRUE(ScriptRan());
  EXPECT_EQ(ReadFile(Rec("status")), "OK\n") << ReadFile(Rec("check.log"));
}

// While tar unpacks thousands of files the decoder's write is mostly
// blocked on a part-full pipe, and a stop and continue ends it with a
// short count: the decoder must go on with the rest of the chunk.
TEST_F(HandoffTest, StopAndContinueDuringTheDecodeLoseNothing) {
  Launch run = Recorder();
  run.exe = Installer("e2e_many");
  run.pauses = 60;
  Outcome o = Execute(run);
  ExpectNormalEnd(o);
  ASSERT_TRUE(ScriptRan());
  EXPECT_EQ(ReadFile(Rec("status")), "OK\n") << ReadFile(Rec("check.log"));
}

// Into a file or a pipe, standard output is buffered: the line must be
// out before the script writes its own.
TEST_F(HandoffTest, PleaseWaitLineComesFirstInCapturedOutput) {
  Launch run = Recorder();
  run.env.push_back("E2E_SAY=from the script");
  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, PleaseWaitLine(Utf8()) + "from the script\n");
}

enum class Parent { kPlain, kNoexecMount, kLink, kTrailingSlash };

struct CannotStartCase {
  const char *name;
  const char *installer;
  Parent parent;
  std::vector<std::string> env;  // added to the usual environment
  int error;                     // the reason the system gives
};

void PrintTo(const CannotStartCase &c, std::ostream *os) { *os << c.name; }

class CannotStartTest : public E2eTest, public ::testing::WithParamInterface<CannotStartCase> {
 protected:
  void TearDown() override {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
    E2eTest::TearDown();
  }
  std::string mounted_;
};

// A script that cannot be started ends the run with 1 and says which file
// and why, with the workspace path as the launcher named it.
TEST_P(CannotStartTest, EndsWithOneAndTellsWhy) {
  const CannotStartCase &c = GetParam();
  Launch run = Recorder();
  run.exe = Installer(c.installer);
  std::string physical = tmp_;
  std::string named = tmp_;
  switch (c.parent) {
    case Parent::kPlain: break;
    case Parent::kNoexecMount:
      if (geteuid() != 0) GTEST_SKIP() << "mounting a noexec file system needs root";
      physical = named = scratch_ + "/noexec";
      ASSERT_EQ(mkdir(physical.c_str(), 0755), 0);
      if (mount("tmpfs", physical.c_str(), "tmpfs", MS_NOEXEC, "size=16m") != 0)
        GTEST_SKIP() << "cannot mount a noexec tmpfs: " << strerror(errno);
      mounted_ = physical;
      break;
    case Parent::kLink:
      named = scratch_ + "/link";
      ASSERT_EQ(symlink(tmp_.c_str(), named.c_str()), 0);
      break;
    case Parent::kTrailingSlash: named = tmp_ + "/"; break;
  }
  run.env = With(run.env, "TMPDIR=" + named);
  for (const auto &e : c.env) run.env = With(run.env, e);
  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, PleaseWaitLine(Utf8()));
  EXPECT_FALSE(ScriptRan());

  const std::string head = named + "/sambrel.";
  const std::string tail = "/KarvoTeskil/INSTALL: " + std::string(strerror(c.error));
  ASSERT_GT(o.err.size(), head.size() + 6) << o.err;
  EXPECT_EQ(o.err.substr(0, head.size()), head) << o.err;
  EXPECT_TRUE(IsWorkspaceName(o.err.substr(head.size() - 8, 14))) << o.err;
  EXPECT_EQ(o.err.substr(head.size() + 6), FailureMessage(Utf8(), tail).c_str()) << o.err;
  ExpectNoWorkspace(physical);
}

INSTANTIATE_TEST_SUITE_P(
    Script, CannotStartTest,
    ::testing::Values(
        CannotStartCase{"NotExecutable", "e2e_not_exec", Parent::kPlain, {}, EACCES},
        CannotStartCase{"OnANoexecMount", "e2e_recorder", Parent::kNoexecMount, {}, EACCES},
        CannotStartCase{"NotInTheArchive", "e2e_no_install", Parent::kPlain, {}, ENOENT},
        // tar cannot start, so nothing is extracted.
        CannotStartCase{"NoTar", "e2e_recorder", Parent::kPlain, {"PATH=/nonexistent-e2e"}, ENOENT},
        CannotStartCase{"UnderALinkedTmpdir", "e2e_not_exec", Parent::kLink, {}, EACCES},
        CannotStartCase{
            "UnderATmpdirWithASlash", "e2e_not_exec", Parent::kTrailingSlash, {}, EACCES}),
    CaseName());

}  // namespace
}  // namespace e2e
