// lstat and fstatat in place of the C library's for this test binary: they
// can swap a directory for a link right after examining it, the moment at
// which a walk that examines a name and then opens it by that name would
// follow the link.
#ifndef TESTS_LAUNCHER_UNIT_SWAP_ON_STAT_H
#define TESTS_LAUNCHER_UNIT_SWAP_ON_STAT_H

#include <string>

struct SwapOnStat {
  bool armed = false;
  std::string name;      // the entry's own name, swapped once
  std::string moved_to;  // where the directory goes
  std::string link_to;   // what the link in its place names
};

extern SwapOnStat g_swap_on_stat;

#endif
