// Helpers shared by the launcher's unit tests.
#ifndef TESTS_LAUNCHER_UNIT_SCRATCH_H
#define TESTS_LAUNCHER_UNIT_SCRATCH_H

#include <string>

// A fresh directory, removed with everything in it when the test ends. Not
// made with mkdtemp: in this binary that is the launcher's own, which
// draws the same name twice within one second.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// What the statement wrote on descriptor 1, stdio buffers included.
std::string capture_stdout(void (*statement)(void *), void *arg);

bool exists(const std::string &path);
void make_dir(const std::string &path);
void make_file(const std::string &path);

#endif
