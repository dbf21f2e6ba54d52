// close_other_fds in a child of its own, as the launcher's children call it:
// what stays open depends on the soft descriptor limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "launcher/launcher.h"

namespace {

struct CloseCase {
  const char *name;
  rlim_t soft_limit;       // set after the descriptors have been opened
  std::vector<int> opened;  // besides 0, 1 and 2
  std::vector<int> keep;
  std::vector<int> open_after;  // among 0, 1, 2 and opened
};

const CloseCase kCloseCases[] = {
    {"UnderTheDefaultLimit", 1024, {3, 5, 1023}, {0, 1, 2}, {0, 1, 2}},
    // Numbers at or above the soft limit are not visited.
    {"OnlyBelowALowLimit", 256, {5, 255, 256, 300}, {0, 1, 2}, {0, 1, 2, 256, 300}},
    // Above the walk's bound the rest is closed in one call.
    {"AboveTheWalkBound", 100000, {5, 70000, 99999}, {0, 1, 2}, {0, 1, 2}},
    {"KeepsWhatTheListSays", 1024, {4, 7}, {0, 1, 2, 7}, {0, 1, 2, 7}},
    {"KeepsWhatTheListSaysAboveTheBound", 100000, {4, 7, 80000}, {7, 2, 1, 0}, {0, 1, 2, 7}},
};

void PrintTo(const CloseCase &c, std::ostream *os) { *os << c.name; }

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Runs in the child; the exit status says whether all went as expected.
[[noreturn]] void check_in_child(const CloseCase &c) {
  for (int fd : c.opened)
    if (dup2(0, fd) != fd) _exit(10);
  struct rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = c.soft_limit;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(11);
  close_other_fds(c.keep.data(), static_cast<int>(c.keep.size()));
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
  const rlim_t needed = std::max(static_cast<rlim_t>(highest) + 1, c.soft_limit);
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
