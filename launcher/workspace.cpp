// The workspace: its parent, its path, the starting directory, and the
// directory itself.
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

void report_failure(const char *text) {
  fprintf(stderr, "%s %s\n\n", text, MSG(ST_ER_EXIT));
}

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
  atexit(free_workspace_path);
  snprintf(g_WorkspacePath, size, "%s%s", parent, kWorkspaceTemplate);
  if (mkdtemp(g_WorkspacePath) == nullptr) {
    report_failure(MSG(ST_LZMA_ERR02));
    return 1;
  }
  atexit(cleanup_workspace);
  return chdir(g_WorkspacePath) == 0 ? 0 : 1;
}
