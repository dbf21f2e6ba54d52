// Where the workspace is made, its name and mode, and the ways its
// creation can fail.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "harness.h"
#include "texts.h"

namespace e2e {
namespace {

// The states of TMPDIR to try. The first five, from unset to a dangling link, must all lead to a
// workspace under /tmp.
enum class Tmpdir {
  kUnset,
  kEmpty,
  kMissing,
  kRegularFile,
  kDanglingLink,
  kLinkToDir,
  kTrailingSlash,
  kRelative
};

struct ParentCase {
  const char *name;
  Tmpdir tmpdir;
};

void PrintTo(const ParentCase &c, std::ostream *os) { *os << c.name; }

class ParentTest : public E2eTest, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(ParentTest, WorkspaceIsMadeUnderTheChosenParentAndRemoved) {
  Launch run = Recorder();
  // Stays "/tmp" for the cases that do not assign it below, which are the ones that must fall
  // back.
  std::string physical = "/tmp";  // where the workspace really is
  std::string value;
  switch (GetParam().tmpdir) {
    case Tmpdir::kUnset: break;
    case Tmpdir::kEmpty: value = ""; break;
    case Tmpdir::kMissing: value = tmp_ + "/missing"; break;
    case Tmpdir::kRegularFile:
      value = tmp_ + "/file";
      std::ofstream(value) << "x";
      break;
    case Tmpdir::kDanglingLink:
      value = scratch_ + "/dangling";
      ASSERT_EQ(symlink("nowhere", value.c_str()), 0);
      break;
    case Tmpdir::kLinkToDir:
      value = scratch_ + "/link";
      // The link's target and not the link, because the recorded directory is compared in resolved
      // form.
      physical = tmp_;
      ASSERT_EQ(symlink(tmp_.c_str(), value.c_str()), 0);
      break;
    case Tmpdir::kTrailingSlash:
      value = tmp_ + "/";
      physical = tmp_;
      break;
    case Tmpdir::kRelative:
      // Relative to the directory the launcher starts in, and expected to lead to tmp_ from there.
      value = "../tmp";
      physical = tmp_;
      break;
  }
  // The variable is removed first so that unset and empty stay distinct: kUnset adds nothing,
  // while kEmpty adds "TMPDIR=" with no value.
  run.env = Without(BaseEnv(), "TMPDIR");
  if (GetParam().tmpdir != Tmpdir::kUnset) run.env.push_back("TMPDIR=" + value);

  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  ASSERT_TRUE(ScriptRan());
  std::string pwd = ReadFile(Rec("pwd"));
  // Guards the pop_back() below, which is undefined on an empty string.
  ASSERT_FALSE(pwd.empty());
  pwd.pop_back();
  // Splits at the last slash: "/tmp/abc" gives the parent "/tmp" and the name "abc". The expected
  // parent is made canonical since /tmp may itself be a symbolic link.
  EXPECT_EQ(pwd.substr(0, pwd.rfind('/')), std::filesystem::canonical(physical).string());
  EXPECT_TRUE(IsWorkspaceName(pwd.substr(pwd.rfind('/') + 1))) << pwd;
  EXPECT_EQ(ReadFile(Rec("mode")), "700\n");
  EXPECT_FALSE(Exists(pwd)) << "workspace left: " << pwd;
}

INSTANTIATE_TEST_SUITE_P(Tmpdir, ParentTest,
                         ::testing::Values(ParentCase{"Unset", Tmpdir::kUnset},
                                           ParentCase{"Empty", Tmpdir::kEmpty},
                                           ParentCase{"Missing", Tmpdir::kMissing},
                                           ParentCase{"RegularFile", Tmpdir::kRegularFile},
                                           ParentCase{"DanglingLink", Tmpdir::kDanglingLink},
                                           ParentCase{"LinkToDirectory", Tmpdir::kLinkToDir},
                                           ParentCase{"TrailingSlash", Tmpdir::kTrailingSlash},
                                           ParentCase{"Relative", Tmpdir::kRelative}),
                         CaseName());

using WorkspaceTest = E2eTest;

// Not even root may make a directory in /proc; "/tmp" must not be tried.
TEST_F(WorkspaceTest, ParentThatTakesNoDirectoryEndsTheRun) {
  Launch run = Recorder();
  run.env = With(BaseEnv(), "TMPDIR=/proc");
  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, FailureMessage(Utf8(), Utf8().no_workspace));
  EXPECT_EQ(o.out, "");
  EXPECT_FALSE(ScriptRan());
  EXPECT_FALSE(TarRan());
}

TEST_F(WorkspaceTest, NameThatExistsEndsTheRunAndStaysUntouched) {
  Launch run = Recorder();
  run.with = {"--occupy=" + tmp_};
  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, FailureMessage(Utf8(), Utf8().no_workspace));
  EXPECT_FALSE(ScriptRan());
  auto occupied = Workspaces(tmp_);
  // The occupied names must be the only workspaces left. A fourth would mean the launcher made one
  // under another name, and fewer that it removed something it did not create.
  EXPECT_EQ(occupied.size(), 3u);
  for (const auto &name : occupied) {
    EXPECT_EQ(ReadFile(tmp_ + "/" + name + "/owner"), "not the launcher's\n") << name;
    // The launcher must leave these directories alone, so the test clears them itself.
    std::filesystem::remove_all(tmp_ + "/" + name);
  }
}

TEST_F(WorkspaceTest, RemovedStartDirectoryWarnsAndCarriesTheParent) {
  Launch run = Recorder();
  run.cwd = scratch_ + "/gone";
  ASSERT_EQ(mkdir(run.cwd.c_str(), 0755), 0);
  // The directory is made above only to be removed again before the launcher starts, which leaves
  // it with a current directory that has no name.
  run.remove_cwd = true;
  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, StartDirWarning(Utf8(), tmp_));
  EXPECT_EQ(o.out, PleaseWaitLine(Utf8()));
  ASSERT_TRUE(ScriptRan());
  // With no start directory to name, the last argument carries the workspace's parent, the same
  // path the warning mentions.
  EXPECT_EQ(RecordedArgv().back(), "--lzma=" + tmp_);
}

// A directory path of exactly `length` bytes under base, made on disk.
std::string DeepDir(const std::string &base, size_t length) {
  std::string path = base;
  while (path.size() < length) {
    // Bytes left for the next component once its slash is counted. From a base of 100 bytes to a
    // length of 500, room is 399, so 200 are used and the path has 301. Then room is 198, which
    // fits in one component, and 301 + 1 + 198 is 500. A base already that long is returned
    // unchanged.
    size_t room = length - path.size() - 1;
    // No component of one byte, which would end the walk at "." or "..".
    size_t part = room > 255 ? 200 : room;
    path += "/" + std::string(part, 'd');
  }
  std::filesystem::create_directories(path);
  return path;
}

struct LongPathCase {
  const char *name;
  size_t tmpdir_length;  // 0: TMPDIR "rel" under a start directory of start_length
  size_t start_length;
};

void PrintTo(const LongPathCase &c, std::ostream *os) { *os << c.name; }

class LongPathTest : public E2eTest, public ::testing::WithParamInterface<LongPathCase> {};

// Joined paths of the extracted tree pass the system's limit, or the
// starting directory's name does not fit in g_StartDir while the
// workspace is relative to it: the clean-up still removes everything.
TEST_P(LongPathTest, NothingIsLeftBehind) {
  const LongPathCase &c = GetParam();
  Launch run = Recorder();
  std::string parent;
  if (c.tmpdir_length > 0) {
    parent = DeepDir(tmp_, c.tmpdir_length);
    // The case is meaningless unless the length is exact, for instance if tmp_ were already longer
    // than asked.
    ASSERT_EQ(parent.size(), c.tmpdir_length);
    // At 4070 bytes the workspace path has 15 more, as EndTest counts them, which makes 4085.
    // Adding "/KarvoTeskil/INSTALL" gives 4105, past Linux's limit of 4,096, so the tree cannot be
    // reached by full paths.
    run.env = With(BaseEnv(), "TMPDIR=" + parent);
  } else {
    run.cwd = DeepDir(start_, c.start_length);
    parent = run.cwd + "/rel";
    ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
    run.env = With(BaseEnv(), "TMPDIR=rel");
  }
  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
  EXPECT_EQ(o.code, 0);
  // Past 4,096 bytes the recorder's own listing of its descriptors complains.
  if (c.tmpdir_length > 0) {
    // Each failure message of the launcher contains the ending text, so its absence shows that the
    // launcher reported none, whatever else is on the stream.
    EXPECT_EQ(o.err.find(Utf8().ending), std::string::npos) << o.err;
  } else {
    // The warning and the --lzma entry both repeat the relative "rel" as it was given, not a
    // resolved path.
    EXPECT_EQ(o.err, StartDirWarning(Utf8(), "rel"));
  }
  EXPECT_TRUE(ScriptRan());
  EXPECT_EQ(RecordedArgv().back(), c.tmpdir_length > 0 ? "--lzma=" + start_ : "--lzma=rel");
  ExpectNoWorkspace(parent);
}

INSTANTIATE_TEST_SUITE_P(Paths, LongPathTest,
                         ::testing::Values(LongPathCase{"Tmpdir4000Bytes", 4000, 0},
                                           LongPathCase{"Tmpdir4070Bytes", 4070, 0},
                                           LongPathCase{"RelativeTmpdirFromLongStart", 0, 1100}),
                         CaseName());

enum class Replacement { kLink, kDirectory };

struct SwapCase {
  const char *name;
  Replacement replacement;
};

void PrintTo(const SwapCase &c, std::ostream *os) { *os << c.name; }

// Whether some process has dir as its current directory.
bool SomeoneIsIn(const std::string &dir) {
  DIR *proc = opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (dirent *e = readdir(proc)) {
    // Processes appear in /proc under numeric names; the other entries are skipped.
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char target[4096];
    std::string link = std::string("/proc/") + e->d_name + "/cwd";
    // readlink() adds no terminating null, so the string is built from the returned length. A
    // process that has ended or may not be inspected gives -1 and is passed over. The link holds a
    // resolved path, so dir must be canonical to match.
    ssize_t n = readlink(link.c_str(), target, sizeof target);
    if (n > 0 && dir == std::string(target, static_cast<size_t>(n))) found = true;
  }
  closedir(proc);
  return found;
}

// Swap() runs on a second thread while the test waits for the launcher. The plain strings are set
// before that thread starts or read after it is joined.
class SwapTest : public E2eTest, public ::testing::WithParamInterface<SwapCase> {
 protected:
  // Someone else's stand-in, with an install script that must never run.
  void MakeDecoy(const std::string &dir) {
    std::filesystem::create_directories(dir + "/KarvoTeskil");
    chmod(dir.c_str(), 0755);
    std::ofstream(dir + "/precious") << "theirs";
    const std::string script = dir + "/KarvoTeskil/INSTALL";
    // Leaves a mark in the record directory if it is ever run, and the test checks that the mark
    // is absent.
    std::ofstream(script) << "#!/bin/sh\n: > \"$E2E_RECORD/decoy.ran\"\n";
    chmod(script.c_str(), 0755);
  }

  // Once the launcher is in its workspace, moves it to moved_ and puts the
  // replacement under its name: what another user can do in a parent that
  // is writable by all.
  void Swap(Replacement replacement) {
    // One deadline shared by both waits, so the thread ends even if no workspace ever appears.
    const double give_up = WallClock() + 8;
    std::string workspace;
    while (workspace.empty() && WallClock() < give_up) {
      auto found = Workspaces(tmp_);
      // Resolved, because SomeoneIsIn() compares it with paths from /proc.
      if (!found.empty()) workspace = std::filesystem::canonical(tmp_).string() + "/" + found[0];
      usleep(2000);
    }
    while (!workspace.empty() && !SomeoneIsIn(workspace) && WallClock() < give_up) usleep(2000);
    // Renaming a directory does not disturb a process inside it, so the launcher's current
    // directory is now moved_. Returning early leaves swapped_ false, which the test reports.
    if (workspace.empty() || rename(workspace.c_str(), moved_.c_str()) != 0) return;
    swapped_at_ = workspace;
    // With a link the decoy stays where it was made. Otherwise the decoy itself takes the
    // workspace's name, and decoy_ no longer exists.
    if (replacement == Replacement::kLink)
      swapped_ = symlink(decoy_.c_str(), workspace.c_str()) == 0;
    else
      swapped_ = rename(decoy_.c_str(), workspace.c_str()) == 0;
  }

  std::string moved_;
  std::string decoy_;
  std::string swapped_at_;
  std::atomic<bool> swapped_{false};
};

TEST_P(SwapTest, NeitherTheScriptNorTheCleanupReachTheReplacement) {
  moved_ = scratch_ + "/moved";
  decoy_ = scratch_ + "/decoy";
  MakeDecoy(decoy_);
  // A bystander next to the workspace that must survive the clean-up.
  std::ofstream(tmp_ + "/e2e-link-target") << "keep";
  Launch run = Recorder();
  // Started before Execute(), which returns only with the run's outcome, so the swap has to happen
  // alongside it.
  std::thread swapper([&] { Swap(GetParam().replacement); });
  Outcome o = Execute(run);
  // Must come before any ASSERT: those return from the test, and destroying a thread that is not
  // joined terminates the program.
  swapper.join();
  ASSERT_TRUE(swapped_) << "the workspace was not swapped in time";

  ASSERT_TRUE(o.exited) << "ended by signal " << o.signal;
  EXPECT_EQ(o.code, 0);
  EXPECT_FALSE(Exists(Rec("decoy.ran")));
  ASSERT_TRUE(ScriptRan());
  // The script must start in the launcher's own directory, which now has another name, and not in
  // whatever holds the old one.
  EXPECT_EQ(ReadFile(Rec("pwd")), std::filesystem::canonical(moved_).string() + "\n");
  // Ours is emptied where it now is; theirs stays as it was.
  EXPECT_TRUE(std::filesystem::is_empty(moved_));
  // Where the decoy is now: at its first place behind the link, or under the workspace's former
  // name.
  const std::string theirs = GetParam().replacement == Replacement::kLink ? decoy_ : swapped_at_;
  EXPECT_EQ(ReadFile(theirs + "/precious"), "theirs");
  EXPECT_TRUE(Exists(theirs + "/KarvoTeskil/INSTALL"));
  EXPECT_TRUE(Exists(swapped_at_));
  EXPECT_EQ(ReadFile(tmp_ + "/e2e-link-target"), "keep");
  // In the link case this removes only the link, since remove_all() does not follow it.
  std::filesystem::remove_all(swapped_at_);
}

INSTANTIATE_TEST_SUITE_P(Replaced, SwapTest,
                         ::testing::Values(SwapCase{"ByALink", Replacement::kLink},
                                           SwapCase{"ByADirectory", Replacement::kDirectory}),
                         CaseName());

}  // namespace
}  // namespace e2e
