// enlarge_pipe: the writer can run ahead of an idle reader by the size
// asked for; where the system refuses, the descriptor is left as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "launcher/launcher.h"

namespace {

#if defined(F_SETPIPE_SZ)

TEST(PipeSize, WriterRunsAheadByTheSizeAskedFor) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  enlarge_pipe(ends[1]);
  EXPECT_GE(fcntl(ends[1], F_GETPIPE_SZ), INSTALLER_PIPE_SIZE);
  // Nobody reads: every byte must fit without blocking.
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  const std::vector<char> block(INSTALLER_PIPE_SIZE, 'x');
  EXPECT_EQ(write(ends[1], block.data(), block.size()), static_cast<ssize_t>(block.size()));
  close(ends[0]);
  close(ends[1]);
}

TEST(PipeSize, RefusalLeavesTheDescriptorAsItWas) {
  // Not a pipe: the system refuses to resize it.
  const int fd = open("/dev/null", O_WRONLY);
  ASSERT_GE(fd, 0);
  enlarge_pipe(fd);
  EXPECT_EQ(write(fd, "x", 1), 1);
  close(fd);
}

#else

TEST(PipeSize, WriterRunsAheadByTheSizeAskedFor) {
  GTEST_SKIP() << "this system cannot resize pipes; the launcher keeps the default size";
}

#endif

}  // namespace
