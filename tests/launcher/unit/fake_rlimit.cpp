#include "fake_rlimit.h"

#include <dlfcn.h>
#include <errno.h>

FakeNofile g_fake_nofile;

#if defined(__GLIBC__)
using Resource = __rlimit_resource_t;
#else
using Resource = int;
#endif

extern "C" int getrlimit(Resource resource, struct rlimit *limit) {
  using Real = int (*)(Resource, struct rlimit *);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getrlimit"));
  if (resource != RLIMIT_NOFILE || g_fake_nofile.mode == FakeNofile::kReal)
    return real(resource, limit);
  if (g_fake_nofile.mode == FakeNofile::kFails) {
    errno = EPERM;
    return -1;
  }
  const int result = real(resource, limit);
  if (result == 0) limit->rlim_cur = g_fake_nofile.soft;
  return result;
}
