// The launcher's own mkdtemp: its argument rules, the name it draws, and
// its single attempt.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "launcher/launcher.h"
#include "scratch.h"

namespace {

const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Through a pointer, so that the C library's non-null promise on the
// declaration does not let the compiler reject or fold the null call.
char *(*const volatile call_mkdtemp)(char *) = mkdtemp;

TEST(Mkdtemp, NullPathGivesNull) { EXPECT_EQ(call_mkdtemp(nullptr), nullptr); }

// Paths that are refused before anything is drawn: unchanged, nothing made.
class MkdtempRefuses : public ::testing::TestWithParam<const char *> {};

// Run in the scratch directory, so that a relative path lands there.
TEST_P(MkdtempRefuses, LeavesPathAndDiskAlone) {
  ScratchDir dir;
  const std::string start = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  std::string buffer = GetParam();
  char *result = call_mkdtemp(&buffer[0]);
  ASSERT_EQ(chdir(start.c_str()), 0);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(buffer, GetParam());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Paths, MkdtempRefuses,
                         ::testing::Values("XXXXXX", "", "ws.XXXXX", "ws.xxxxxx", "ws.XXXXXx",
                                           "XXXXXX.ws", "ws"));

TEST(Mkdtemp, ReplacesOnlyTheLastSixOfSevenX) {
  ScratchDir dir;
  std::string buffer = dir / "wsXXXXXXX";
  ASSERT_EQ(call_mkdtemp(&buffer[0]), &buffer[0]);
  const std::string prefix = dir / "wsX";
  EXPECT_EQ(buffer.compare(0, prefix.size(), prefix), 0);
  for (char c : buffer.substr(prefix.size())) EXPECT_NE(kAlphabet.find(c), std::string::npos) << c;
}

TEST(Mkdtemp, MakesAnOwnerOnlyDirectory) {
  ScratchDir dir;
  const mode_t old_mask = umask(022);
  std::string buffer = dir / "ws.XXXXXX";
  char *result = call_mkdtemp(&buffer[0]);
  umask(old_mask);
  ASSERT_EQ(result, &buffer[0]);
  struct stat st;
  ASSERT_EQ(lstat(buffer.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// The name that one srand(getpid() ^ time) and six rand() % 62 give.
std::string predicted_name(time_t now) {
  srand(static_cast<uint32_t>(getpid()) ^ static_cast<uint32_t>(now));
  std::string name;
  for (int i = 0; i < 6; ++i) name += kAlphabet[static_cast<size_t>(rand() % 62)];
  return name;
}

// A directory of the drawn name already there: one attempt only, so null,
// and what was there stays.
TEST(Mkdtemp, DrawsOnceAndFailsOnAnExistingName) {
  ScratchDir dir;
  for (int tries = 0; tries < 5; ++tries) {
    const time_t now = time(nullptr);
    const std::string taken = dir / ("ws." + predicted_name(now));
    make_dir(taken);
    make_file(taken + "/kept");
    std::string buffer = dir / "ws.XXXXXX";
    char *result = call_mkdtemp(&buffer[0]);
    if (time(nullptr) != now) {  // the second changed under us: draw again
      if (result != nullptr) rmdir(buffer.c_str());
      std::filesystem::remove_all(taken);
      continue;
    }
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(buffer, taken);
    EXPECT_TRUE(exists(taken + "/kept"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    return;
  }
  FAIL() << "the clock kept moving";
}

}  // namespace
