// Where the workspace is made, its name and mode, and the ways its
// creation can fail.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "harness.h"
#include "texts.h"

namespace e2e {
namespace {

const std::string kScriptTail = "/KarvoTeskil/INSTALL";

enum class Tmpdir { kUnset, kEmpty, kMissing, kRegularFile, kDanglingLink, kLinkToDir,
                    kTrailingSlash, kRelative };

struct ParentCase {
  const char *name;
  Tmpdir tmpdir;
};

void PrintTo(const ParentCase &c, std::ostream *os) { *os << c.name; }

class ParentTest : public E2eTest, public ::testing::WithParamInterface<ParentCase> {};

// The workspace is <parent>/sambrel.XXXXXX; returns <parent>, or "" when
// the script path does not have that form.
std::string ParentOf(const std::string &script) {
  if (script.size() < kScriptTail.size() + 15) return "";
  if (script.compare(script.size() - kScriptTail.size(), kScriptTail.size(), kScriptTail) != 0)
    return "";
  std::string workspace = script.substr(0, script.size() - kScriptTail.size());
  std::string name = workspace.substr(workspace.size() - 14);
  if (!IsWorkspaceName(name) || workspace[workspace.size() - 15] != '/') return "";
  return workspace.substr(0, workspace.size() - 15);
}

TEST_P(ParentTest, WorkspaceIsMadeUnderTheChosenParentAndRemoved) {
  Launch run = Recorder();
  std::string parent = "/tmp";         // as the launcher names it
  std::string physical = "/tmp";       // where it really is
  std::string value;
  switch (GetParam().tmpdir) {
    case Tmpdir::kUnset:
      break;
    case Tmpdir::kEmpty:
      value = "";
      break;
    case Tmpdir::kMissing:
      value = tmp_ + "/missing";
      break;
    case Tmpdir::kRegularFile:
      value = tmp_ + "/file";
      std::ofstream(value) << "x";
      break;
    case Tmpdir::kDanglingLink:
      value = scratch_ + "/dangling";
      ASSERT_EQ(symlink("nowhere", value.c_str()), 0);
      break;
    case Tmpdir::kLinkToDir:
      value = parent = scratch_ + "/link";
      physical = tmp_;
      ASSERT_EQ(symlink(tmp_.c_str(), value.c_str()), 0);
      break;
    case Tmpdir::kTrailingSlash:
      value = parent = tmp_ + "/";
      physical = tmp_;
      break;
    case Tmpdir::kRelative:
      value = "../tmp";
      parent = "";  // the script's path is the launcher's choice here
      physical = tmp_;
      break;
  }
  run.env = Without(BaseEnv(), "TMPDIR");
  if (GetParam().tmpdir != Tmpdir::kUnset) run.env.push_back("TMPDIR=" + value);

  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  ASSERT_TRUE(ScriptRan());
  std::string script = RecordedArgv().at(0);
  std::string pwd = ReadFile(Rec("pwd"));
  ASSERT_FALSE(pwd.empty());
  pwd.pop_back();
  EXPECT_EQ(pwd.substr(0, pwd.rfind('/')), std::filesystem::canonical(physical).string());
  EXPECT_TRUE(IsWorkspaceName(pwd.substr(pwd.rfind('/') + 1))) << pwd;
  if (!parent.empty()) {
    EXPECT_EQ(ParentOf(script), parent) << script;
  }
  EXPECT_EQ(ReadFile(Rec("mode")), "700\n");
  EXPECT_FALSE(Exists(pwd)) << "workspace left: " << pwd;
}

INSTANTIATE_TEST_SUITE_P(
    Tmpdir, ParentTest,
    ::testing::Values(ParentCase{"Unset", Tmpdir::kUnset}, ParentCase{"Empty", Tmpdir::kEmpty},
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
  EXPECT_EQ(occupied.size(), 3u);
  for (const auto &name : occupied) {
    EXPECT_EQ(ReadFile(tmp_ + "/" + name + "/owner"), "not the launcher's\n") << name;
    std::filesystem::remove_all(tmp_ + "/" + name);
  }
}

TEST_F(WorkspaceTest, RemovedStartDirectoryWarnsAndCarriesTheParent) {
  Launch run = Recorder();
  run.cwd = scratch_ + "/gone";
  ASSERT_EQ(mkdir(run.cwd.c_str(), 0755), 0);
  run.remove_cwd = true;
  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, StartDirWarning(Utf8(), tmp_));
  EXPECT_EQ(o.out, PleaseWaitLine(Utf8()));
  ASSERT_TRUE(ScriptRan());
  EXPECT_EQ(RecordedArgv().back(), "--lzma=" + tmp_);
}

}  // namespace
}  // namespace e2e
