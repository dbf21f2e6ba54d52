// Hand-off: the install script that tar has just extracted, run in the
// workspace with the user's arguments and the starting directory.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher/launcher.h"
#include "messages/messages.h"

static const char kScriptFormat[] = "%s/KarvoTeskil/INSTALL";
// The child runs in the workspace it was forked in, whatever its path has
// come to name since; the script's own first argument keeps the path.
static const char kScriptInWorkspace[] = "./KarvoTeskil/INSTALL";
static const int kScriptKeep[3] = {0, 1, 2};

extern "C" {

char **g_InstallArgs = nullptr;

void free_install_args(void) {
  if (g_InstallArgs == nullptr) return;
  for (char **slot = g_InstallArgs; *slot != nullptr; ++slot) {
    free(*slot);
    *slot = nullptr;
  }
  free(g_InstallArgs);
  g_InstallArgs = nullptr;
}

}  // extern "C"

// A relative workspace path would not name the script from inside the
// workspace: it is anchored at the starting directory, where it was made,
// or else taken from the workspace itself.
static char *make_script_path(void) {
  if (g_WorkspacePath[0] == '/') {
    const size_t size = strlen(g_WorkspacePath) + 21;
    char *path = static_cast<char *>(calloc(size, 1));
    if (path != nullptr) snprintf(path, size, kScriptFormat, g_WorkspacePath);
    return path;
  }
  if (g_StartDir[0] != '/') return strdup(kScriptInWorkspace);
  const size_t size = strlen(g_StartDir) + 1 + strlen(g_WorkspacePath) + 21;
  char *path = static_cast<char *>(calloc(size, 1));
  if (path != nullptr)
    snprintf(path, size, "%s/%s/KarvoTeskil/INSTALL", g_StartDir, g_WorkspacePath);
  return path;
}

// The bound takes the NUL along; GCC flags any bound taken from the
// source's length, which is exactly what is meant here.
static char *copy_text(const char *text) {
  const size_t size = strlen(text) + 1;
  char *copy = static_cast<char *>(calloc(size, 1));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-truncation"
  if (copy != nullptr) strncpy(copy, text, size);
#pragma GCC diagnostic pop
  return copy;
}

static char *make_lzma_entry(void) {
  const size_t size = strlen(g_StartDir) + 8;
  char *entry = static_cast<char *>(calloc(size, 1));
  if (entry != nullptr) snprintf(entry, size, "--lzma=%s", g_StartDir);
  return entry;
}

static bool discard_install_args(void) {
  free_install_args();
  return false;
}

// source holds count texts; the list gets their copies, the "--lzma="
// entry and a null slot. Unfilled slots are null, so a partial list frees
// like a whole one.
static bool make_install_args(char *const *source, int count) {
  g_InstallArgs = static_cast<char **>(calloc(static_cast<size_t>(count) + 2, sizeof(char *)));
  if (g_InstallArgs == nullptr) return false;
  for (int j = 0; j < count; ++j)
    if ((g_InstallArgs[j] = copy_text(source[j])) == nullptr) return discard_install_args();
  if ((g_InstallArgs[count] = make_lzma_entry()) == nullptr) return discard_install_args();
  g_InstallArgs[count + 1] = nullptr;
  return true;
}

// "<path>: <reason>" in the failure-message form.
static void report_cannot_start(const char *path, int error) {
  fprintf(stderr, "%s: %s %s\n\n", path, strerror(error), MSG(ST_ER_EXIT));
}

// Every failure here means that no script ran, so the run ends with 1; a
// script that ran is its own business, whatever its status.
int hand_off(int argc, char **argv) {
  char *script = make_script_path();
  if (script == nullptr) {
    report_failure(MSG(ST_LZMA_ERR01));
    return 1;
  }
  // Without even argv[0] the script still gets its path first.
  char *only_script[1] = {script};
  char *const *source = argv;
  int count = argc;
  if (argc > 0) {
    argv[0] = script;
  } else {
    source = only_script;
    count = 1;
  }
  if (!make_install_args(source, count)) {
    free(script);
    report_failure(MSG(ST_LZMA_ERR01));
    return 1;
  }
  atexit(free_install_args);
  int report[2];
  // Without the pipe the script still starts; only the report is lost.
  open_pipe_above_stdio(report);
  // The report's write end is kept up to the exec, which closes it.
  int keep[4];
  memcpy(keep, kScriptKeep, sizeof kScriptKeep);
  keep[3] = report[1];
  const pid_t pid = start_child();
  if (pid == 0) {
    if (report[0] >= 0) close(report[0]);
    close_other_fds(keep, report[1] >= 0 ? 4 : 3);
    exec_or_report(kScriptInWorkspace, g_InstallArgs, report[1]);
  }
  free(script);
  if (report[1] >= 0) close(report[1]);
  const int exec_error = pid > 0 ? read_exec_report(report[0]) : 0;
  if (report[0] >= 0) close(report[0]);
  exit_if_interrupted();
  if (pid < 0) return 1;
  int status;
  const pid_t waited = wait_child(pid, &status);
  if (exec_error != 0) {
    report_cannot_start(g_InstallArgs[0], exec_error);
    return 1;
  }
  return waited == -1 ? 1 : 0;
}
