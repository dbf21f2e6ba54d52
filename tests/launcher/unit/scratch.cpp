#include "scratch.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

ScratchDir::ScratchDir() {
  static int counter = 0;
  const char *base = getenv("TMPDIR");
  path_ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/launcher-unit." +
          std::to_string(getpid()) + "." + std::to_string(++counter);
  std::filesystem::remove_all(path_);
  if (mkdir(path_.c_str(), 0700) != 0) throw std::runtime_error("cannot make " + path_);
}

ScratchDir::~ScratchDir() {
  // Give back search and read rights that a test took away.
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0700);
  chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ignored);
}

std::string capture_stdout(void (*statement)(void *), void *arg) {
  ScratchDir dir;
  const std::string file = dir / "stdout";
  fflush(stdout);
  const int saved = dup(1);
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 1);
  close(fd);
  statement(arg);
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void make_dir(const std::string &path) {
  if (mkdir(path.c_str(), 0700) != 0) throw std::runtime_error("cannot make " + path);
}

void make_file(const std::string &path) {
  std::ofstream out(path);
  out << "x";
}
