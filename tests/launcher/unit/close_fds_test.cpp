// close_other_fds in a child of its own, as the launcher's children call it:
// only the kept numbers stay open, whatever the soft descriptor limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "fake_rlimit.h"
#include "launcher/launcher.h"

namespace {

struct CloseCase {
  const char *name;
  FakeNofile::Mode mode;    // kReal: soft_limit is set; kReported: only reported
  rlim_t soft_limit;        // in force after the descriptors have been opened
  std::vector<int> opened;  // besides 0, 1 and 2
  std::vector<int> keep;
  std::vector<int> open_after;  // among 0, 1, 2 and opened
};

const CloseCase kCloseCases[] = {
    {"UnderTheLimit", FakeNofile::kReal, 1024, {3, 5, 1023}, {0, 1, 2}, {0, 1, 2}},
    // A caller may lower the soft limit after opening descriptors.
    {"AboveALoweredLimit", FakeNofile::kReal, 32, {5, 31, 32, 40, 300}, {0, 1, 2}, {0, 1, 2}},
    {"KeptNumberAboveALoweredLimit",
     FakeNofile::kReal,
     16,
     {4, 20, 40},
     {0, 1, 2, 20},
     {0, 1, 2, 20}},
    {"LimitUnreadable", FakeNofile::kFails, 0, {5, 1023, 1500}, {0, 1, 2}, {0, 1, 2}},
    {"AboveTheWalkBound", FakeNofile::kReported, 100000, {5, 7000, 19999}, {0, 1, 2}, {0, 1, 2}},
    {"KeepsWhatTheListSays", FakeNofile::kReal, 1024, {4, 7}, {0, 1, 2, 7}, {0, 1, 2, 7}},
    {"KeepsWhatTheListSaysAboveTheBound",
     FakeNofile::kReported,
     100000,
     {4, 7, 15000},
     {7, 2, 1, 0},
     {0, 1, 2, 7}},
};

void PrintTo(const CloseCase &c, std::ostream *os) { *os << c.name; }

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Runs in the child; the exit status says whether all went as expected.
[[noreturn]] void check_in_child(const CloseCase &c) {
  for (int fd : c.opened)
    if (dup2(0, fd) != fd) _exit(10);
  if (c.mode == FakeNofile::kReal) {
    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = c.soft_limit;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(11);
  }
  g_fake_nofile.mode = c.mode;
  g_fake_nofile.soft = c.soft_limit;
  close_other_fds(c.keep.data(), static_cast<int>(c.keep.size()));
  g_fake_nofile.mode = FakeNofile::kReal;
  std::vector<int> all = {0, 1, 2};
  all.insert(all.end(), c.opened.begin(), c.opened.end());
  for (int fd : all) {
    bool expected = false;
    for (int kept : c.open_after) expected = expected || kept == fd;
    if (is_open(fd) != expected) _exit(20);
  }
  _exit(0);
}

class CloseOtherFds : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseOtherFds, LeavesExactlyTheKeptOpen) {
  const CloseCase &c = GetParam();
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  int highest = 0;
  for (int fd : c.opened) highest = fd > highest ? fd : highest;
  // Only the numbers opened need room under the real limits; a soft limit
  // above the hard one is only ever reported.
  const rlim_t needed = static_cast<rlim_t>(highest) + 1;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) {
    limit.rlim_max = needed;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) GTEST_SKIP() << "hard descriptor limit too low";
  }
  if (limit.rlim_cur <= static_cast<rlim_t>(highest)) {
    limit.rlim_cur = static_cast<rlim_t>(highest) + 1;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) check_in_child(c);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10/11: setup failed, 20: wrong descriptors open";
}

INSTANTIATE_TEST_SUITE_P(Limits, CloseOtherFds, ::testing::ValuesIn(kCloseCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CompareFd, IsZeroOnlyForEqualNumbers) {
  const int a = 3, b = 3, c = 4;
  EXPECT_EQ(compare_fd(&a, &b), 0);
  EXPECT_LT(compare_fd(&a, &c), 0);
  EXPECT_GT(compare_fd(&c, &a), 0);
}

}  // namespace
