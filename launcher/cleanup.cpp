// Exit-time clean-up: back to the starting directory, the workspace tree
// removed through directory descriptors without following any link, the
// heap strings freed.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/launcher.h"
#include "messages/messages.h"

// Attempts to get one directory's stream while memory runs short.
static const int kStreamAttempts = 3;

static int remove_pinned(const char *path, int fd);

extern "C" {

void free_workspace_path(void) {
  free(g_WorkspacePath);
  g_WorkspacePath = nullptr;
}

// The path may be relative to the starting directory, so go back there
// first: by its descriptor, else by its name; a failure leaves the path to
// the current directory. The tree itself goes through the workspace's own
// descriptor.
void cleanup_workspace(void) {
  const int ignored = g_start_dir_fd >= 0 ? fchdir(g_start_dir_fd) : chdir(g_StartDir);
  (void)ignored;
  if (g_WorkspacePath == nullptr || g_workspace_foreign) return;
  if (g_workspace_fd < 0) {
    // Never entered, so at most an empty directory of ours; rmdir removes
    // nothing else and follows no link.
    rmdir(g_WorkspacePath);
    return;
  }
  const int fd = g_workspace_fd;
  g_workspace_fd = -1;
  remove_pinned(g_WorkspacePath, fd);
}

int remove_file(const char *path) {
  if (path == nullptr || *path == '\0') return 0;
  return unlink(path) == 0 ? 1 : 0;
}

int remove_tree(const char *path) {
  if (path == nullptr || *path == '\0') return 0;
  const int fd = open_dir_at(AT_FDCWD, path);
  if (fd < 0) return 0;
  return remove_pinned(path, fd);
}

}  // extern "C"

static bool is_dot_or_dotdot(const char *name) {
  return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// Takes fd over; null when no stream could be had.
static DIR *open_stream(int fd) {
  for (int attempt = 0; attempt < kStreamAttempts; ++attempt) {
    DIR *dir = fdopendir(fd);
    if (dir != nullptr) return dir;
    if (errno != ENOMEM) break;
    report_failure(MSG(ST_LZMA_ERR01));
  }
  close(fd);
  return nullptr;
}

static void empty_dir(int fd);

// fstatat and openat follow no link, so a link is unlinked as a link,
// and one swapped in after the examination is not descended either.
static void remove_entry(int dir_fd, const char *name) {
  struct stat st;
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    const int fd = open_dir_at(dir_fd, name);
    if (fd >= 0) {
      empty_dir(fd);
      unlinkat(dir_fd, name, AT_REMOVEDIR);
      return;
    }
    if (errno != ENOTDIR && errno != ELOOP) return;
  }
  unlinkat(dir_fd, name, 0);
}

// Empties the directory open at fd, depth first, and closes fd. Every
// entry is named relative to its own directory, so no path grows with the
// depth and no renamed parent leads elsewhere.
static void empty_dir(int fd) {
  DIR *dir = open_stream(fd);
  if (dir == nullptr) return;
  // A read error ends the walk like the end of the directory.
  while (const struct dirent *entry = readdir(dir))
    if (!is_dot_or_dotdot(entry->d_name)) remove_entry(dirfd(dir), entry->d_name);
  closedir(dir);
}

// The top directory goes by its path, so only while that path still
// names the directory that was emptied.
static int remove_pinned(const char *path, int fd) {
  struct stat pinned, now;
  if (fstat(fd, &pinned) != 0) {
    close(fd);
    return 0;
  }
  empty_dir(fd);
  if (lstat(path, &now) != 0 || !S_ISDIR(now.st_mode) || now.st_dev != pinned.st_dev ||
      now.st_ino != pinned.st_ino)
    return 0;
  return rmdir(path) == 0 ? 1 : 0;
}
