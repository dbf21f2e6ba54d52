// The launcher's exit status and output at each end of a run, faults
// injected where the system would not fail on its own.
#include <algorithm>
#include <filesystem>

#include "harness.h"
#include "texts.h"

namespace e2e {
namespace {

// What may appear on each stream. The test compares whole streams, so kNothing means not a single
// byte.
enum class Out { kNothing, kPleaseWait };
enum class Err { kNothing, kNoMemory };

// One way for a run to end: the conditions set up for it, then what must be seen from outside.
struct EndCase {
  const char *name;
  const char *installer;
  std::vector<std::string> env;   // added to the usual environment
  std::vector<std::string> with;  // exec_with options
  // The launcher's own status, not the script's: ScriptExits3 and ScriptKilled both expect 0.
  int code;
  Out out;
  Err err;
  // Independent of the code: with SIGCHLD ignored the script does run, yet the launcher ends with
  // 1.
  bool script_runs;
};

void PrintTo(const EndCase &c, std::ostream *os) { *os << c.name; }

class EndTest : public E2eTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  // Sizes of the allocations to fail, from the lengths they join.
  std::string Sizes(std::string entry) const {
    // Replaces the first occurrence of a placeholder by a decimal number. An entry without the
    // placeholder passes through unchanged, so every entry of a case can be sent through Sizes().
    auto put = [&](const std::string &key, size_t value) {
      size_t at = entry.find(key);
      if (at != std::string::npos) entry.replace(at, key.size(), std::to_string(value));
    };
    // Length of the workspace path without its terminating null, which the first size below adds.
    // With a tmp_ of 20 bytes the path has 35 and its allocation 36. The script path then needs
    // 56: 35, the 20 bytes of "/KarvoTeskil/INSTALL" and a null. The lzma entry adds the 7 bytes
    // of "--lzma=" and a null to start_. If the launcher sizes these buffers differently, the
    // numbers here must follow.
    size_t workspace = tmp_.size() + 15;
    put("<workspace path>", tmp_.size() + 16);
    put("<script path>", workspace + 21);
    put("<lzma entry>", start_.size() + 8);
    return entry;
  }
};

const std::string kOwnLength = "--install_path=/a/copy/with/a/length/of/its/own";

TEST_P(EndTest, EndsWithItsStatusAndOutput) {
  const EndCase &c = GetParam();
  Launch run = Recorder();
  run.exe = Installer(c.installer);
  run.args = {kOwnLength, "--install_path=/x", "--install_path=/y"};
  run.with = c.with;
  // Placeholders are filled in here and not in the table, because the lengths of tmp_ and start_
  // are known only once the fixture exists.
  for (const auto &e : c.env) run.env = With(run.env, Sizes(e));
  // A test for the prefix only. E2E_EXIT and E2E_KILL do not match, so cases that merely steer the
  // script run without the fault library.
  auto is_fault = [](const std::string &e) { return e.rfind("E2E_FAIL", 0) == 0; };
  if (std::any_of(c.env.begin(), c.env.end(), is_fault)) {
    run.env = With(run.env, "LD_PRELOAD=" + FaultLibrary());
    // The fault library is told which executable is meant by its resolved path, with symbolic
    // links and relative parts removed.
    run.env = With(run.env, "E2E_FAIL_EXE=" + std::filesystem::canonical(run.exe).string());
  }
  Outcome o = Execute(run);
  // The status below means something only if the launcher exited by itself; otherwise the signal
  // is reported.
  ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
  EXPECT_EQ(o.code, c.code);
  EXPECT_EQ(o.out, c.out == Out::kPleaseWait ? PleaseWaitLine(Utf8()) : "");
  EXPECT_EQ(o.err, c.err == Err::kNoMemory ? FailureMessage(Utf8(), Utf8().no_memory) : "");
  EXPECT_EQ(ScriptRan(), c.script_runs);
}

// The only directory on the search path does not exist, so looking up tar by name finds nothing.
const std::string kNoTar = "PATH=/nonexistent-e2e";
// The launcher's name and three arguments: the list has 4 + 2 slots.
const std::string kListSize = "E2E_FAIL_CALLOC=" + std::to_string(6 * sizeof(char *));
const std::string kCopySize = "E2E_FAIL_CALLOC=" + std::to_string(kOwnLength.size() + 1);

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Statuses, EndTest,
    ::testing::Values(
        EndCase{"ScriptExits3", "e2e_recorder", {"E2E_EXIT=3"}, {}, 0, Out::kPleaseWait,
                Err::kNothing, true},
        EndCase{"ScriptKilled", "e2e_recorder", {"E2E_KILL=KILL"}, {}, 0, Out::kPleaseWait,
                Err::kNothing, true},
        EndCase{"SigchldIgnored", "e2e_recorder", {}, {"--ignore=CHLD"}, 1, Out::kPleaseWait,
                Err::kNothing, true},
        EndCase{"BadProperties", "e2e_bad_props", {}, {}, 1, Out::kPleaseWait, Err::kNothing,
                false},
        EndCase{"TruncatedStream", "e2e_truncated", {}, {}, 1, Out::kPleaseWait, Err::kNothing,
                false},
        EndCase{"NoTarLargePayload", "e2e_bulk", {kNoTar}, {}, 1, Out::kPleaseWait,
                Err::kNothing, false},
        EndCase{"NoTarLargePayloadSigpipeIgnored", "e2e_bulk", {kNoTar}, {"--ignore=PIPE"}, 1,
                Out::kPleaseWait, Err::kNothing, false},
        EndCase{"WorkspacePathMemory", "e2e_recorder", {"E2E_FAIL_MALLOC=<workspace path>"}, {},
                1, Out::kNothing, Err::kNoMemory, false},
        EndCase{"PipeFails", "e2e_recorder", {"E2E_FAIL_PIPE=1"}, {}, 1, Out::kNothing,
                Err::kNothing, false},
        EndCase{"FirstForkFails", "e2e_recorder", {"E2E_FAIL_FORK=1"}, {}, 1, Out::kPleaseWait,
                Err::kNothing, false},
        EndCase{"ScriptPathMemory", "e2e_recorder", {"E2E_FAIL_CALLOC=<script path>"}, {}, 1,
                Out::kPleaseWait, Err::kNoMemory, false},
        EndCase{"ScriptPathCopyMemory", "e2e_recorder",
                {"E2E_FAIL_CALLOC=<script path>", "E2E_FAIL_NTH=2"}, {}, 1, Out::kPleaseWait,
                Err::kNoMemory, false},
        EndCase{"ArgumentListMemory", "e2e_recorder", {kListSize}, {}, 1, Out::kPleaseWait,
                Err::kNoMemory, false},
        EndCase{"ArgumentCopyMemory", "e2e_recorder", {kCopySize}, {}, 1, Out::kPleaseWait,
                Err::kNoMemory, false},
        EndCase{"LzmaEntryMemory", "e2e_recorder", {"E2E_FAIL_CALLOC=<lzma entry>"}, {}, 1,
                Out::kPleaseWait, Err::kNoMemory, false},
        EndCase{"SecondForkFails", "e2e_recorder", {"E2E_FAIL_FORK=2"}, {}, 1, Out::kPleaseWait,
                Err::kNothing, false}),
    CaseName());
// clang-format on

struct CleanupCase {
  const char *name;
  int times;     // failing attempts in a row, 0 for all
  bool removed;  // whether the entry can be removed in the end
};

void PrintTo(const CleanupCase &c, std::ostream *os) { *os << c.name; }

class CleanupMemoryTest : public E2eTest, public ::testing::WithParamInterface<CleanupCase> {};

// The stream of the workspace's KarvoTeskil/data cannot be had: a message
// per failed attempt, and the run still ends.
TEST_P(CleanupMemoryTest, ReportsEachAttemptAndStillEnds) {
  const CleanupCase &c = GetParam();
  // Relative to the workspace, whose own name is known only after the run, from the recorded pwd.
  const std::string dir = "/KarvoTeskil/data";
  Launch run = Recorder();
  run.env.push_back("LD_PRELOAD=" + FaultLibrary());
  run.env.push_back("E2E_FAIL_EXE=" + std::filesystem::canonical(run.exe).string());
  run.env.push_back("E2E_FAIL_FDOPENDIR=" + dir);
  // Passed on as it stands, so the 0 of the "Never" case makes every attempt fail.
  run.env.push_back("E2E_FAIL_TIMES=" + std::to_string(c.times));
  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
  // Trouble in the clean-up does not change the status: 0 is expected even when the directory can
  // never be removed.
  EXPECT_EQ(o.code, 0);
  ASSERT_TRUE(ScriptRan());

  const std::string message = FailureMessage(Utf8(), Utf8().no_memory);
  size_t printed = 0;
  // Counts the message without overlaps by stepping over each match. The size comparison after the
  // loop then proves that standard error holds nothing else: three messages of 100 bytes must make
  // exactly 300.
  for (size_t at = 0; (at = o.err.find(message, at)) != std::string::npos; at += message.size())
    ++printed;
  EXPECT_EQ(o.err.size(), printed * message.size()) << o.err;
  if (c.times > 0) {
    EXPECT_EQ(printed, static_cast<size_t>(c.times));
  }
  // Matters when times is 0: the number of attempts is then left open, but at least one must have
  // been reported.
  EXPECT_GE(printed, 1u);

  std::string pwd = ReadFile(Rec("pwd"));
  // Drops the newline that ends the recorded path, which would otherwise make each path built from
  // it wrong.
  pwd.pop_back();
  if (c.removed) {
    EXPECT_FALSE(Exists(pwd));
    return;
  }
  // Only that directory, all it holds and the directories above it are left.
  EXPECT_TRUE(Exists(pwd + dir + "/nested/deeper/file"));
  // A neighbour of the stuck directory must be gone: one failure may not stop the removal of the
  // rest.
  EXPECT_FALSE(Exists(pwd + "/KarvoTeskil/INSTALL"));
  for (auto &e : std::filesystem::recursive_directory_iterator(pwd)) {
    std::string left = e.path().string().substr(pwd.size());
    // Allowed are the parent directory itself and paths beginning with the stuck one, so
    // "/KarvoTeskil/data/nested" passes and "/KarvoTeskil/INSTALL" does not.
    EXPECT_TRUE(left == "/KarvoTeskil" || left.rfind(dir, 0) == 0) << left;
  }
  // The launcher could not remove this tree, so the test does.
  std::filesystem::remove_all(pwd);
}

INSTANTIATE_TEST_SUITE_P(Cleanup, CleanupMemoryTest,
                         ::testing::Values(CleanupCase{"OnceThenFine", 1, true},
                                           CleanupCase{"Never", 0, false}),
                         CaseName());

}  // namespace
}  // namespace e2e
