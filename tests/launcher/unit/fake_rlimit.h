// getrlimit in place of the C library's for this test binary, so that a
// soft descriptor limit far above the hard one can be reported.
#ifndef TESTS_LAUNCHER_UNIT_FAKE_RLIMIT_H
#define TESTS_LAUNCHER_UNIT_FAKE_RLIMIT_H

#include <sys/resource.h>

struct FakeNofile {
  enum Mode { kReal, kReported, kFails };
  Mode mode = kReal;
  rlim_t soft = 0;  // reported while mode is kReported
};

// Read by every getrlimit(RLIMIT_NOFILE) in this process.
extern FakeNofile g_fake_nofile;

#endif
