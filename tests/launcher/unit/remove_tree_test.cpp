// Removal of the workspace tree: depth first, links unlinked and never
// followed, every name but "." and ".." removed, failures left in place.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "launcher/launcher.h"
#include "scratch.h"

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
}

TEST_F(RemoveTree, LeavesAnUnreadableDirectoryAndItsParents) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  make_dir(ws + "/a");
  make_dir(ws + "/a/locked");
  make_file(ws + "/a/locked/inside");
  make_file(ws + "/a/sibling");
  make_file(ws + "/top");
  ASSERT_EQ(chmod((ws + "/a/locked").c_str(), 0), 0);

  EXPECT_EQ(remove_tree(ws.c_str()), 0);
  chmod((ws + "/a/locked").c_str(), 0700);
  EXPECT_TRUE(exists(ws + "/a/locked/inside"));
  EXPECT_FALSE(exists(ws + "/a/sibling"));
  EXPECT_FALSE(exists(ws + "/top"));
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
  make_file(scratch / "tmp/ws/f");
  const std::string start = std::filesystem::current_path();
  snprintf(g_StartDir, sizeof g_StartDir, "%s", scratch.path().c_str());
  char relative[] = "tmp/ws";
  g_WorkspacePath = relative;
  ASSERT_EQ(chdir((scratch / "tmp/ws").c_str()), 0);

  cleanup_workspace();
  EXPECT_EQ(std::filesystem::current_path(), scratch.path());
  g_WorkspacePath = nullptr;
  ASSERT_EQ(chdir(start.c_str()), 0);
  EXPECT_FALSE(exists(scratch / "tmp/ws"));
  EXPECT_TRUE(exists(scratch / "tmp"));
}

}  // namespace
