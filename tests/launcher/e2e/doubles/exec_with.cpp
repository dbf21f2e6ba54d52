// Sets up a process state, then execs a command in this same process:
//   exec_with [--ignore=INT|CHLD|PIPE]... [--open-fd=N]... [--close-fd=N]...
//             [--soft-nofile=N] [--new-group] [--occupy=DIR] -- <program> [args...]
// --soft-nofile lowers the soft descriptor limit after the descriptors
// have been opened, as `(exec 40>f; ulimit -Sn 32; program)` does.
// --occupy creates, under DIR, every workspace name that the launcher can
// draw in this process within the next seconds (it seeds rand() with
// pid ^ time), each holding a file, so that its one attempt meets a name
// that exists already.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kSecondsAhead = 3;

int fail(const char *what, const char *detail) {
  std::fprintf(stderr, "exec_with: %s %s\n", what, detail);
  return 127;
}

bool ignore(std::string_view name) {
  int sig = name == "INT" ? SIGINT : name == "CHLD" ? SIGCHLD : name == "PIPE" ? SIGPIPE : 0;
  return sig != 0 && signal(sig, SIG_IGN) != SIG_ERR;
}

bool open_fd(int fd) {
  int got = open("/dev/null", O_RDONLY);
  if (got < 0) return false;
  if (got == fd) return true;
  bool ok = dup2(got, fd) == fd;
  close(got);
  return ok;
}

bool lower_soft_nofile(rlim_t soft) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  limit.rlim_cur = soft;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

bool occupy(const std::string &dir) {
  time_t now = time(nullptr);
  for (int ahead = 0; ahead < kSecondsAhead; ++ahead) {
    srand(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(now + ahead));
    std::string name = dir + "/sambrel.";
    for (int i = 0; i < 6; ++i) name += kAlphabet[rand() % 62];
    if (mkdir(name.c_str(), 0755) != 0 && errno != EEXIST) return false;
    FILE *f = std::fopen((name + "/owner").c_str(), "w");
    if (f == nullptr) return false;
    std::fputs("not the launcher's\n", f);
    std::fclose(f);
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](std::string_view prefix) { return std::string(arg.substr(prefix.size())); };
    if (arg == "--") {
      ++i;
      break;
    } else if (arg.rfind("--ignore=", 0) == 0) {
      if (!ignore(value("--ignore="))) return fail("cannot ignore", argv[i]);
    } else if (arg.rfind("--open-fd=", 0) == 0) {
      if (!open_fd(std::atoi(value("--open-fd=").c_str()))) return fail("cannot open", argv[i]);
    } else if (arg.rfind("--close-fd=", 0) == 0) {
      close(std::atoi(value("--close-fd=").c_str()));
    } else if (arg.rfind("--soft-nofile=", 0) == 0) {
      rlim_t soft = std::strtoul(value("--soft-nofile=").c_str(), nullptr, 10);
      if (!lower_soft_nofile(soft)) return fail("cannot lower the limit", argv[i]);
    } else if (arg == "--new-group") {
      if (setpgid(0, 0) != 0) return fail("cannot make a group", "");
    } else if (arg.rfind("--occupy=", 0) == 0) {
      if (!occupy(value("--occupy="))) return fail("cannot occupy", argv[i]);
    } else {
      return fail("unknown option", argv[i]);
    }
  }
  if (i >= argc) return fail("no program given", "");
  execv(argv[i], argv + i);
  return fail("cannot exec", argv[i]);
}
