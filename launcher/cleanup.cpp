// Exit-time clean-up: back to the starting directory, the workspace tree
// removed without following any link, the heap strings freed.
#include <dirent.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/launcher.h"
#include "messages/messages.h"

// Attempts to allocate one entry's joined path before the entry is left.
static const int kJoinAttempts = 3;

extern "C" {

void free_workspace_path(void) {
  free(g_WorkspacePath);
  g_WorkspacePath = nullptr;
}

// The path may be relative to the starting directory, so go back there
// before using it; a failure leaves the removal to the current directory.
void cleanup_workspace(void) {
  const int ignored = chdir(g_StartDir);
  (void)ignored;
  if (g_WorkspacePath != nullptr) remove_tree(g_WorkspacePath);
}

int remove_file(const char *path) {
  if (path == nullptr || *path == '\0') return 0;
  return unlink(path) == 0 ? 1 : 0;
}

}  // extern "C"

static bool is_dot_or_dotdot(const char *name) {
  return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

static char *allocate_joined(size_t size) {
  for (int attempt = 0; attempt < kJoinAttempts; ++attempt) {
    char *joined = static_cast<char *>(malloc(size));
    if (joined != nullptr) return joined;
    report_failure(MSG(ST_LZMA_ERR01));
  }
  return nullptr;
}

// lstat, so that a link is unlinked as a link and never descended.
static void remove_entry(const char *dir, const char *name) {
  const size_t size = strlen(dir) + strlen(name) + 2;
  char *joined = allocate_joined(size);
  if (joined == nullptr) return;
  snprintf(joined, size, "%s/%s", dir, name);
  struct stat st;
  if (lstat(joined, &st) == 0 && S_ISDIR(st.st_mode))
    remove_tree(joined);
  else
    remove_file(joined);
  free(joined);
}

extern "C" int remove_tree(const char *path) {
  if (path == nullptr || *path == '\0') return 0;
  DIR *dir = opendir(path);
  if (dir == nullptr) return 0;
  // A read error ends the walk like the end of the directory.
  while (const struct dirent *entry = readdir(dir)) {
    if (!is_dot_or_dotdot(entry->d_name)) remove_entry(path, entry->d_name);
  }
  closedir(dir);
  return rmdir(path) == 0 ? 1 : 0;
}
