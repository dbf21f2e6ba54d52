// Removal of the workspace tree: depth first, links unlinked and never
// followed, every name but "." and ".." removed, failures left in place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "launcher/launcher.h"
#include "scratch.h"
#include "swap_on_stat.h"

namespace {

class RemoveTree : public ::testing::Test {
 protected:
  ScratchDir scratch;
  const std::string ws = scratch / "ws";
  const std::string outside = scratch / "outside";

  void SetUp() override {
    make_dir(outside);
    make_file(outside + "/precious");
    make_dir(ws);
  }
};

TEST_F(RemoveTree, RemovesEverythingAndFollowsNoLink) {
  make_file(ws + "/file");
  make_file(ws + "/.hidden");
  make_file(ws + "/...");
  make_dir(ws + "/..dir");
  make_dir(ws + "/a");
  make_dir(ws + "/a/b");
  make_dir(ws + "/a/b/c");
  make_file(ws + "/a/b/c/deep");
  make_file(ws + "/a/b/.deep");
  ASSERT_EQ(mkfifo((ws + "/a/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink(outside.c_str(), (ws + "/to-dir").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/precious").c_str(), (ws + "/a/to-file").c_str()), 0);
  ASSERT_EQ(symlink("/nonexistent/target", (ws + "/dangling").c_str()), 0);

  EXPECT_EQ(remove_tree(ws.c_str()), 1);
  EXPECT_FALSE(exists(ws));
  EXPECT_TRUE(exists(outside + "/precious"));
}

TEST_F(RemoveTree, TakesThePathAsGiven) {
  make_dir(ws + "/sub");
  make_file(ws + "/sub/f");
  const std::string doubled = scratch.path() + "//ws/";
  EXPECT_EQ(remove_tree(doubled.c_str()), 1);
  EXPECT_FALSE(exists(ws));
}

TEST_F(RemoveTree, GivesZeroForNothingToRemove) {
  EXPECT_EQ(remove_tree(nullptr), 0);
  EXPECT_EQ(remove_tree(""), 0);
  EXPECT_EQ(remove_tree((scratch / "missing").c_str()), 0);
  // A file is not a directory to walk: it stays.
  make_file(ws + "/file");
  EXPECT_EQ(remove_tree((ws + "/file").c_str()), 0);
  EXPECT_TRUE(exists(ws + "/file"));
  // Nor is a link to one: neither it nor what it names is touched.
  ASSERT_EQ(symlink(outside.c_str(), (ws + "/link").c_str()), 0);
  EXPECT_EQ(remove_tree((ws + "/link").c_str()), 0);
  EXPECT_TRUE(exists(ws + "/link"));
  EXPECT_TRUE(exists(outside + "/precious"));
}

// A directory swapped for a link to the outside between its examination
// and its removal is not followed.
TEST_F(RemoveTree, FollowsNoLinkSwappedInDuringTheWalk) {
  make_dir(ws + "/a");
  make_dir(ws + "/a/inner");
  make_file(ws + "/a/inner/f");
  g_swap_on_stat = {true, "a", scratch / "moved", outside};
  const int removed = remove_tree(ws.c_str());
  const bool swapped = !g_swap_on_stat.armed;
  g_swap_on_stat.armed = false;
  ASSERT_TRUE(swapped) << "the walk never examined the entry";
  EXPECT_TRUE(exists(outside + "/precious"));
  EXPECT_TRUE(exists(scratch / "moved/inner/f"));
  EXPECT_EQ(removed, 1);
  EXPECT_FALSE(exists(ws));
}

// Runs body as the unprivileged user nobody, whom directory modes bind, in
// a child of its own; its result is the child's exit status. The caller's
// scratch directory is handed over to that user.
int as_nobody(const std::string &dir, const std::function<int()> &body) {
  const uid_t kNobody = 65534;
  if (chmod(dir.c_str(), 0755) != 0 || chown(dir.c_str(), kNobody, kNobody) != 0) return 100;
  const pid_t pid = fork();
  if (pid < 0) return 101;
  if (pid == 0) {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(102);
    _exit(body());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 103;
  return WEXITSTATUS(status);
}

TEST_F(RemoveTree, LeavesAnUnreadableDirectoryAndItsParents) {
  const std::string mine = scratch / "mine";
  make_dir(mine);
  ASSERT_EQ(chmod(scratch.path().c_str(), 0711), 0);
  const int result = as_nobody(mine, [&] {
    const std::string top = mine + "/ws";
    make_dir(top);
    make_dir(top + "/a");
    make_dir(top + "/a/locked");
    make_file(top + "/a/locked/inside");
    make_file(top + "/a/sibling");
    make_file(top + "/top");
    if (chmod((top + "/a/locked").c_str(), 0) != 0) return 10;
    if (remove_tree(top.c_str()) != 0) return 11;
    chmod((top + "/a/locked").c_str(), 0700);
    if (!exists(top + "/a/locked/inside")) return 12;
    if (exists(top + "/a/sibling") || exists(top + "/top")) return 13;
    return 0;
  });
  EXPECT_EQ(result, 0) << "10-13: wrong outcome, 100-103: could not run as nobody";
}

TEST(RemoveFile, UnlinksOneName) {
  ScratchDir scratch;
  make_file(scratch / "f");
  EXPECT_EQ(remove_file((scratch / "f").c_str()), 1);
  EXPECT_FALSE(exists(scratch / "f"));
  EXPECT_EQ(remove_file((scratch / "f").c_str()), 0);
  EXPECT_EQ(remove_file(nullptr), 0);
  EXPECT_EQ(remove_file(""), 0);
}

// The workspace path may be relative to the starting directory; the clean-up
// starts from wherever the run left it, usually inside the workspace.
TEST(CleanupWorkspace, GoesBackToTheStartBeforeRemoving) {
  ScratchDir scratch;
  make_dir(scratch / "tmp");
  make_dir(scratch / "tmp/ws");
  const std::string start = std::filesystem::current_path();
  snprintf(g_StartDir, sizeof g_StartDir, "%s", "not/a/way/back");
  char relative[] = "tmp/ws";
  g_WorkspacePath = relative;
  ASSERT_EQ(chdir(scratch.path().c_str()), 0);
  pin_start_dir();
  ASSERT_EQ(enter_workspace(), 0);
  make_dir("sub");
  make_file("sub/f");

  cleanup_workspace();
  EXPECT_EQ(std::filesystem::current_path(), scratch.path());
  g_WorkspacePath = nullptr;
  close(g_start_dir_fd);
  g_start_dir_fd = -1;
  ASSERT_EQ(chdir(start.c_str()), 0);
  EXPECT_FALSE(exists(scratch / "tmp/ws"));
  EXPECT_TRUE(exists(scratch / "tmp"));
}

struct RefusedCase {
  const char *name;
  const char *make;  // what stands at the workspace's path
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class EnterWorkspace : public ::testing::TestWithParam<RefusedCase> {};

// What stands at the path when it is opened is not the workspace made a
// moment before: it is not entered, and the clean-up leaves it alone.
TEST_P(EnterWorkspace, RefusesWhatIsNotOurs) {
  ScratchDir scratch;
  const std::string path = scratch / "ws";
  const std::string theirs = scratch / "theirs";
  make_dir(theirs);
  make_file(theirs + "/f");
  const std::string kind = GetParam().make;
  if (kind == "link") {
    ASSERT_EQ(symlink(theirs.c_str(), path.c_str()), 0);
  } else if (kind == "file") {
    make_file(path);
  } else {
    make_dir(path);
    make_file(path + "/f");
    if (kind == "open to others") {
      ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
    if (kind == "someone else's") {
      if (geteuid() != 0) GTEST_SKIP() << "only root can give a directory away";
      ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
  }
  const std::string start = std::filesystem::current_path();
  std::string text = path;
  g_WorkspacePath = text.data();
  snprintf(g_StartDir, sizeof g_StartDir, "%s", start.c_str());
  EXPECT_EQ(enter_workspace(), -1);
  EXPECT_EQ(g_workspace_fd, -1);
  EXPECT_EQ(std::filesystem::current_path(), start);
  cleanup_workspace();
  g_WorkspacePath = nullptr;
  g_workspace_foreign = false;
  EXPECT_TRUE(exists(path));
  EXPECT_TRUE(exists(theirs + "/f"));
  if (kind != "link" && kind != "file") {
    EXPECT_TRUE(exists(path + "/f"));
  }
}

INSTANTIATE_TEST_SUITE_P(Refused, EnterWorkspace,
                         ::testing::Values(RefusedCase{"Link", "link"},
                                           RefusedCase{"RegularFile", "file"},
                                           RefusedCase{"OpenToOthers", "open to others"},
                                           RefusedCase{"SomeoneElses", "someone else's"}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
