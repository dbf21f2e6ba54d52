// The launcher's internal interface: the steps that main drives and the
// names the executable exports.
#ifndef LAUNCHER_LAUNCHER_H
#define LAUNCHER_LAUNCHER_H

#include <sys/types.h>
#include <time.h>

// The executable also defines mkdtemp (launcher/mkdtemp.cpp), replacing the
// C library's: <stdlib.h> declares it.

extern "C" {

// "-h", "--help", then the prefix of the install-path option.
extern const char *const kOptionNames[3];
extern const char kWorkspaceTemplate[16];
extern const char kNameAlphabet[62];

extern char *g_WorkspacePath;
extern char g_StartDir[1024];
extern char **g_InstallArgs;

void ShowUsage(int invalid);
void catch_int(int sig);

void free_workspace_path(void);
void cleanup_workspace(void);
int remove_tree(const char *path);
int remove_file(const char *path);
void free_install_args(void);

void close_other_fds(const int *keep, int count);
int compare_fd(const void *a, const void *b);

}  // extern "C"

// Result of check_options when every argument was accepted.
enum { kOptionsAccepted = -1 };

// Returns kOptionsAccepted, or the status to end the run with.
int check_options(int argc, char **argv);

// Each returns 0 to go on, or the status to end the run with.
int make_workspace(void);
int extract_payload(void);
int hand_off(int argc, char **argv);

// The starting directory and the workspace, held open from the workspace
// steps to the clean-up; -1 when not open. The workspace is foreign when
// its path named a directory that is not ours: the clean-up leaves it.
extern int g_start_dir_fd;
extern int g_workspace_fd;
extern bool g_workspace_foreign;
// The current directory into g_start_dir_fd, -1 when it cannot be opened.
void pin_start_dir(void);
// Opens the directory at g_WorkspacePath without following a link, checks
// that it is ours and enters it; 0, or -1 with nothing pinned.
int enter_workspace(void);
// openat of a directory that follows no link in its last component,
// close-on-exec; -1 for anything but a directory.
int open_dir_at(int dir_fd, const char *name);
// fd made close-on-exec and moved off 0, 1 and 2; -1 when that fails.
int cloexec_above_stdio(int fd);
// A pipe whose ends are both made so: 0, or -1 with both ends -1.
int open_pipe_above_stdio(int ends[2]);

// "<text> <ST_ER_EXIT>" and an empty line, on standard error.
void report_failure(const char *text);

// SIGINT (launcher/interrupt.cpp): catch_int sets a flag and cuts off the
// armed pipe end; the main flow ends the run with status 1 at the next
// exit_if_interrupted, or inside a wait.
void route_interrupt(void);
void exit_if_interrupted(void);
// While armed, an interrupt puts a read-only descriptor over fd, so that a
// blocked or coming write on it fails at once; one that came before the
// arming does so too. Without /dev/null nothing is armed, and a SIGINT to
// the launcher alone waits for the decode to end.
void arm_wake_fd(int fd);
void disarm_wake_fd(void);

// Asks for a pipe large enough that the decoder runs ahead of tar; keeps
// the size it has when the system refuses or cannot resize pipes.
void enlarge_pipe(int fd);

// fork with SIGINT kept from the child until it can end itself with
// _exit(1); -1 on failure. An interrupt that came before ends the run.
pid_t start_child(void);
[[noreturn]] void exec_or_die(const char *file, char *const argv[]);
// A failed exec made visible: on the write end of a pipe from
// open_pipe_above_stdio the child leaves the exec's errno; read_exec_report
// gives it, or 0 once the exec has happened.
[[noreturn]] void exec_or_report(const char *file, char *const argv[], int report_fd);
int read_exec_report(int read_fd);
// waitpid(pid, status, 0) that an interrupt cuts short by exit(1).
pid_t wait_child(pid_t pid, int *status);
// The same for a child that may write into the workspace from busy_from
// on (CLOCK_MONOTONIC): after that moment an interrupt first gives it up
// to 2 s to end, so that the clean-up does not race it.
pid_t wait_busy_child(pid_t pid, int *status, const struct timespec *busy_from);

#endif
