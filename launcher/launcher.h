// The launcher's internal interface: the steps that main drives and the
// names the executable exports.
#ifndef LAUNCHER_LAUNCHER_H
#define LAUNCHER_LAUNCHER_H

#include <sys/types.h>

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

// "<text> <ST_ER_EXIT>" and an empty line, on standard error.
void report_failure(const char *text);

// SIGINT: catch_int records it; the main flow ends the run with status 1
// at the next check_interrupt.
void route_interrupt(void);
void check_interrupt(void);
// While armed, an interrupt puts a read-only descriptor over fd, so that a
// blocked or coming write on it fails at once.
void arm_wake_fd(int fd);
void disarm_wake_fd(void);

// Asks for a pipe large enough that the decoder runs ahead of tar; keeps
// the size it has when the system refuses or cannot resize pipes.
void enlarge_pipe(int fd);

// fork with SIGINT kept from the child until it can end itself with
// _exit(1); -1 on failure. The parent has checked for an interrupt.
pid_t start_child(void);
[[noreturn]] void exec_or_die(const char *file, char *const argv[]);
// waitpid(pid, status, 0) that an interrupt cuts short by exit(1).
pid_t wait_child(pid_t pid, int *status);

#endif
