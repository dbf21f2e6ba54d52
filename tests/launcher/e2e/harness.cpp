#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

constexpr double kRunLimit = 90;  // seconds; far beyond any sound run
constexpr int kPollMs = 5;

double Monotonic() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

std::vector<char *> Pointers(std::vector<std::string> &strings) {
  std::vector<char *> p;
  for (auto &s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Only system calls from here to the exec: the parent may have threads.
[[noreturn]] void StartChild(const Launch &run, char *const argv[], char *const envp[],
                             const char *out, const char *err, const char *terminal) {
  setpgid(0, 0);
  umask(022);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGINT, SIGPIPE, SIGCHLD, SIGQUIT, SIGTERM}) signal(sig, SIG_DFL);
  if (chdir(run.cwd.c_str()) != 0) _exit(126);
  if (run.remove_cwd && rmdir(run.cwd.c_str()) != 0) _exit(126);
  int in = open("/dev/null", O_RDONLY);
  int o = terminal != nullptr ? open(terminal, O_RDWR | O_NOCTTY)
                              : open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int e = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || o < 0 || e < 0) _exit(126);
  dup2(in, 0);
  dup2(o, 1);
  dup2(e, 2);
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  execve(argv[0], argv, envp);
  _exit(127);
}

bool Due(const Launch &run, double started, double &moment_seen) {
  const Interrupt &i = run.interrupt;
  if (moment_seen < 0) {
    bool seen = i.moment == Interrupt::kAfterStart ||
                (i.moment == Interrupt::kTarStarted && Exists(run.record + "/tar.started")) ||
                (i.moment == Interrupt::kScriptStarted && Exists(run.record + "/started"));
    if (!seen) return false;
    moment_seen = i.moment == Interrupt::kAfterStart ? started : Monotonic();
  }
  return Monotonic() - moment_seen >= i.delay_ms / 1000.0;
}

// A SIGCONT sent before the stop has taken effect would cancel it, so the
// stop is awaited first. False when the launcher ended instead.
bool StopAndContinue(pid_t pid, int &status) {
  kill(pid, SIGSTOP);
  int got_status = 0;
  if (waitpid(pid, &got_status, WUNTRACED) != pid) return true;
  if (!WIFSTOPPED(got_status)) {
    status = got_status;
    return false;
  }
  kill(pid, SIGCONT);
  return true;
}

}  // namespace

std::string Installer(const std::string &name) { return std::string(E2E_BIN_DIR) + "/" + name; }
std::string TarDoubleDir() { return E2E_TAR_DOUBLE_DIR; }
std::string FaultLibrary() { return E2E_FAULT_LIB; }

Outcome Execute(const Launch &run, const std::string &watch) {
  std::vector<std::string> args{E2E_EXEC_WITH};
  args.insert(args.end(), run.with.begin(), run.with.end());
  args.push_back("--");
  args.push_back(run.exe);
  args.insert(args.end(), run.args.begin(), run.args.end());
  std::vector<std::string> env = run.env;
  auto argv = Pointers(args);
  auto envp = Pointers(env);
  std::string base = run.record.empty() ? std::string(E2E_SCRATCH_DIR) : run.record;
  std::string out = base + "/launcher.out";
  std::string err = base + "/launcher.err";

  int master = -1;
  std::string terminal;
  if (run.terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return {};
    }
    terminal = ptsname(master);
  }

  Outcome o;
  double started = Monotonic();
  pid_t pid = fork();
  if (pid == 0)
    StartChild(run, argv.data(), envp.data(), out.c_str(), err.c_str(),
               run.terminal ? terminal.c_str() : nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
    return o;
  }
  setpgid(pid, pid);

  double moment_seen = -1;
  double sent_at = -1;
  int pauses_left = run.pauses;
  int status = 0;
  for (;;) {
    if (master >= 0) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, kPollMs) > 0 && (p.revents & POLLIN)) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) o.out.append(buf, static_cast<size_t>(n));
        if (o.line_at == 0 && !watch.empty() && o.out.find(watch) != std::string::npos)
          o.line_at = WallClock();
      }
    } else {
      usleep(kPollMs * 1000);
    }
    if (run.interrupt.moment != Interrupt::kNever && sent_at < 0 &&
        Due(run, started, moment_seen)) {
      kill(run.interrupt.group ? -pid : pid, SIGINT);
      sent_at = Monotonic();
    }
    if (pauses_left > 0 && Exists(run.record + "/tar.started")) {
      --pauses_left;
      if (!StopAndContinue(pid, status)) break;
    }
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (Monotonic() - started > kRunLimit) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the installer did not end within " << kRunLimit << " s";
      break;
    }
  }
  double ended = Monotonic();
  o.seconds = ended - started;
  if (sent_at >= 0) o.after_interrupt = ended - sent_at;
  o.exited = WIFEXITED(status);
  o.code = o.exited ? WEXITSTATUS(status) : -1;
  o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (master >= 0) {
    char buf[4096];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      o.out.append(buf, static_cast<size_t>(n));
    }
    close(master);
  } else {
    o.out = ReadFile(out);
  }
  o.err = ReadFile(err);
  return o;
}

bool Exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> SplitNul(const std::string &data) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = data.find('\0', from)) != std::string::npos; from = at + 1)
    parts.push_back(data.substr(from, at - from));
  return parts;
}

// "lr-x------ 1 u g 64 <date> 0 -> /dev/null" lines of `ls -l /proc/PID/fd`.
// The shell keeps its own descriptors at 10 and above; those are not the
// launcher's.
std::map<int, std::string> Descriptors(const std::string &ls_output) {
  std::map<int, std::string> fds;
  std::istringstream lines(ls_output);
  for (std::string line; std::getline(lines, line);) {
    size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    size_t space = line.rfind(' ', arrow - 1);
    int fd = std::atoi(line.substr(space + 1, arrow - space - 1).c_str());
    if (fd < 10) fds[fd] = line.substr(arrow + 4);
  }
  return fds;
}

std::set<int> OpenNumbers(const std::string &ls_output) {
  std::set<int> numbers;
  std::istringstream lines(ls_output);
  for (std::string line; std::getline(lines, line);) {
    size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    size_t space = line.rfind(' ', arrow - 1);
    numbers.insert(std::atoi(line.substr(space + 1, arrow - space - 1).c_str()));
  }
  return numbers;
}

uint64_t SignalMask(const std::string &status_lines, const std::string &field) {
  size_t at = status_lines.find(field + ":");
  if (at == std::string::npos) return ~uint64_t{0};
  return std::strtoull(status_lines.c_str() + at + field.size() + 1, nullptr, 16);
}

bool InMask(uint64_t mask, int sig) { return (mask >> (sig - 1)) & 1; }

double WallClock() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

bool IsWorkspaceName(const std::string &name) {
  static const std::string kPrefix = "sambrel.";
  if (name.size() != kPrefix.size() + 6 || name.compare(0, kPrefix.size(), kPrefix) != 0)
    return false;
  for (size_t i = kPrefix.size(); i < name.size(); ++i) {
    char c = name[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string> Workspaces(const std::string &dir) {
  std::vector<std::string> found;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return found;
  while (dirent *e = readdir(d))
    if (std::strncmp(e->d_name, "sambrel.", 8) == 0) found.push_back(e->d_name);
  closedir(d);
  return found;
}

std::vector<std::string> With(std::vector<std::string> env, const std::string &entry) {
  env = Without(env, entry.substr(0, entry.find('=')));
  env.push_back(entry);
  return env;
}

std::vector<std::string> Without(std::vector<std::string> env, const std::string &name) {
  std::vector<std::string> kept;
  for (auto &e : env)
    if (e.compare(0, name.size() + 1, name + "=") != 0) kept.push_back(e);
  return kept;
}

void E2eTest::SetUp() {
  std::string templ = std::string(E2E_SCRATCH_DIR) + "/t.XXXXXX";
  std::filesystem::create_directories(E2E_SCRATCH_DIR);
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  scratch_ = templ;
  tmp_ = scratch_ + "/tmp";
  rec_ = scratch_ + "/rec";
  start_ = scratch_ + "/start";
  for (auto *d : {&tmp_, &rec_, &start_}) ASSERT_EQ(mkdir(d->c_str(), 0755), 0);
}

void E2eTest::TearDown() {
  if (script_left_running_) {
    std::string pid = ReadFile(Rec("pid"));
    if (!pid.empty()) kill(std::atoi(pid.c_str()), SIGKILL);
  }
  ExpectNoWorkspace(tmp_);
  if (!HasFailure()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
}

void E2eTest::ExpectNoWorkspace(const std::string &dir) const {
  auto left = Workspaces(dir);
  EXPECT_TRUE(left.empty()) << "left in " << dir << ": " << left.front();
}

std::vector<std::string> E2eTest::BaseEnv() const {
  return {"PATH=" + TarDoubleDir() + ":/usr/bin:/bin", "LANG=ja_JP.UTF-8", "TMPDIR=" + tmp_,
          "E2E_RECORD=" + rec_};
}

Launch E2eTest::Recorder() const {
  Launch r;
  r.exe = Installer("e2e_recorder");
  r.env = BaseEnv();
  r.cwd = start_;
  r.record = rec_;
  return r;
}

}  // namespace e2e
