// Runs a built installer as a user would and observes it from outside:
// its output, status and timing, what the recorders wrote, and what it
// left on disk.
#ifndef TESTS_LAUNCHER_E2E_HARNESS_H
#define TESTS_LAUNCHER_E2E_HARNESS_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace e2e {

// Names each case of a parameterized test by its `name` member.
struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param> &info) const {
    return info.param.name;
  }
};

// Installers and doubles made by this directory's build.
std::string Installer(const std::string &name);
std::string TarDoubleDir();
std::string FaultLibrary();

// When the interrupt is sent, and to whom.
struct Interrupt {
  enum Moment { kNever, kAfterStart, kTarStarted, kScriptStarted };
  Moment moment = kNever;
  int delay_ms = 0;   // after the moment
  bool group = true;  // the whole process group, as a terminal's Ctrl-C
};

struct Launch {
  std::string exe;
  std::vector<std::string> args;
  std::vector<std::string> env;  // the whole environment, "NAME=value"
  std::string cwd;
  std::vector<std::string> with;  // exec_with options
  bool terminal = false;          // stdout on a pseudo-terminal
  bool remove_cwd = false;        // cwd is removed before the exec
  Interrupt interrupt;
  int pauses = 0;      // stops and continues of the launcher alone,
                       // one after another, once tar has started
  std::string record;  // where the recorders write
};

struct Outcome {
  bool exited = false;
  int code = -1;
  int signal = 0;
  std::string out;
  std::string err;
  double seconds = 0;           // the whole run
  double after_interrupt = -1;  // from the interrupt to the end
  double line_at = 0;           // wall clock when the please-wait text arrived
};

Outcome Execute(const Launch &run, const std::string &watch = "");

// Small readers of what the recorders wrote.
bool Exists(const std::string &path);
std::string ReadFile(const std::string &path);
std::vector<std::string> SplitNul(const std::string &data);
std::map<int, std::string> Descriptors(const std::string &ls_output);
// Every number in the listing, the shell's own included.
std::set<int> OpenNumbers(const std::string &ls_output);
uint64_t SignalMask(const std::string &status_lines, const std::string &field);
bool InMask(uint64_t mask, int sig);
double WallClock();
std::vector<std::string> Workspaces(const std::string &dir);
bool IsWorkspaceName(const std::string &name);

// One private TMPDIR, record directory and start directory per test; at
// the end no workspace may be left in the TMPDIR.
class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The recorder installer, started from start_ with TMPDIR tmp_.
  Launch Recorder() const;
  std::vector<std::string> BaseEnv() const;
  std::string Rec(const std::string &name) const { return rec_ + "/" + name; }
  std::vector<std::string> RecordedArgv() const { return SplitNul(ReadFile(Rec("argv"))); }
  bool ScriptRan() const { return Exists(Rec("started")); }
  bool TarRan() const { return Exists(Rec("tar.started")); }
  void ExpectNoWorkspace(const std::string &dir) const;

  bool script_left_running_ = false;  // killed at the end of the test
  std::string scratch_;
  std::string tmp_;
  std::string rec_;
  std::string start_;
};

std::vector<std::string> With(std::vector<std::string> env, const std::string &entry);
std::vector<std::string> Without(std::vector<std::string> env, const std::string &name);

}  // namespace e2e

#endif
