// The workspace: its parent, its path, the starting directory, and the
// directory itself.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/launcher.h"
#include "messages/messages.h"

extern "C" {

const char kWorkspaceTemplate[16] = "/sambrel.XXXXXX";
char *g_WorkspacePath = nullptr;
char g_StartDir[1024];

}  // extern "C"

int g_start_dir_fd = -1;
int g_workspace_fd = -1;
bool g_workspace_foreign = false;

#if !defined(O_DIRECTORY)
#define O_DIRECTORY 0
#endif
#if !defined(O_CLOEXEC)
#define O_CLOEXEC 0
#endif
// Enough to return with fchdir, also to a directory we may not read.
#if defined(O_SEARCH)
static const int kSearchOnly = O_SEARCH;
#elif defined(O_PATH)
static const int kSearchOnly = O_PATH;
#else
static const int kSearchOnly = O_RDONLY;
#endif

int open_dir_at(int dir_fd, const char *name) {
  const int fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))) return fd;
  close(fd);
  errno = ENOTDIR;
  return -1;
}

void pin_start_dir(void) {
  g_start_dir_fd = cloexec_above_stdio(open(".", kSearchOnly | O_DIRECTORY | O_CLOEXEC));
}

// Ours: made by this user and closed to everyone else. Only those bits are
// checked: the creation mask applies, and a set-group-ID parent passes its
// bit on.
static bool is_ours(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

// From here on the workspace is reached only through its descriptor: its
// path may come to name something else while tar waits.
int enter_workspace(void) {
  const int fd = cloexec_above_stdio(open_dir_at(AT_FDCWD, g_WorkspacePath));
  if (fd < 0) return -1;
  if (!is_ours(fd)) {
    close(fd);
    g_workspace_foreign = true;
    return -1;
  }
  g_workspace_fd = fd;
  return fchdir(fd);
}

void report_failure(const char *text) { fprintf(stderr, "%s %s\n\n", text, MSG(ST_ER_EXIT)); }

// TMPDIR when stat, following links, finds a directory there.
static const char *choose_parent(void) {
  const char *tmpdir = getenv("TMPDIR");
  struct stat st;
  if (tmpdir != nullptr && stat(tmpdir, &st) == 0 && S_ISDIR(st.st_mode)) return tmpdir;
  return "/tmp";
}

static void warn_no_start_dir(const char *parent) {
  fprintf(stderr, "%s ", MSG(ST_ER_KT01));
  // The one message text used as a format: its single %s takes the parent.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  fprintf(stderr, MSG(ST_LZMA_WARN01), parent);
#pragma GCC diagnostic pop
  fprintf(stderr, "\n\n");
}

static void remember_start_dir(const char *parent) {
  if (getcwd(g_StartDir, sizeof g_StartDir) != nullptr) return;
  warn_no_start_dir(parent);
  snprintf(g_StartDir, sizeof g_StartDir, "%s", parent);
}

int make_workspace(void) {
  const char *parent = choose_parent();
  const size_t size = strlen(parent) + sizeof kWorkspaceTemplate;
  g_WorkspacePath = static_cast<char *>(malloc(size));
  if (g_WorkspacePath == nullptr) {
    report_failure(MSG(ST_LZMA_ERR01));
    return 1;
  }
  remember_start_dir(parent);
  pin_start_dir();
  atexit(free_workspace_path);
  snprintf(g_WorkspacePath, size, "%s%s", parent, kWorkspaceTemplate);
  if (mkdtemp(g_WorkspacePath) == nullptr) {
    report_failure(MSG(ST_LZMA_ERR02));
    return 1;
  }
  atexit(cleanup_workspace);
  return enter_workspace() == 0 ? 0 : 1;
}
