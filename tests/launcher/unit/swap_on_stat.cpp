#include "swap_on_stat.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

SwapOnStat g_swap_on_stat;

namespace {

const char *base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

void swap_if_due(int dir_fd, const char *path, const struct stat *st) {
  SwapOnStat &swap = g_swap_on_stat;
  if (!swap.armed || !S_ISDIR(st->st_mode) || swap.name != base_name(path)) return;
  swap.armed = false;
  if (renameat(dir_fd, path, AT_FDCWD, swap.moved_to.c_str()) == 0 &&
      symlinkat(swap.link_to.c_str(), dir_fd, path) == 0)
    return;
  perror("swap_on_stat");
}

template <typename Fn>
Fn next(const char *name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int lstat(const char *path, struct stat *st) {
  static auto real = next<int (*)(const char *, struct stat *)>("lstat");
  const int result = real(path, st);
  if (result == 0) swap_if_due(AT_FDCWD, path, st);
  return result;
}

extern "C" int fstatat(int dir_fd, const char *path, struct stat *st, int flags) {
  static auto real = next<int (*)(int, const char *, struct stat *, int)>("fstatat");
  const int result = real(dir_fd, path, st, flags);
  if (result == 0) swap_if_due(dir_fd, path, st);
  return result;
}
