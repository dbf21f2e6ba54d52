// The build tool that writes both tables: it must refuse, naming the key,
// any list that would give a wrong or incomplete table, and leave no output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class GenTables : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gen_tables_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const char *name : {"texts.def", "out.cpp", "out.cpp.tmp"})
      std::remove((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }

  void Write(const std::string &name, const std::string &text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }

  // Runs the tool on `list`; returns its exit status, its messages in `output`.
  int Run(const std::string &list, std::string &output) {
    Write("texts.def", list);
    std::string cmd = std::string(GEN_TABLES) + " " + dir_ + "/texts.def " + dir_ + "/out.cpp 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) return -1;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool OutputExists() const { return access((dir_ + "/out.cpp").c_str(), F_OK) == 0; }

  std::string Output() const {
    std::ifstream in(dir_ + "/out.cpp", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
};

TEST_F(GenTables, WritesBothTablesAsEscapedLiterals) {
  std::string messages;
  ASSERT_EQ(Run("// comment\n\nMESSAGE(ST_ONE, \"終了ab\")\nMESSAGE(ST_TWO, \"\\\\\\\"x\\\"\")\n",
                messages),
            0)
      << messages;
  std::string out = Output();
  // 終 and 了 in EUC-JP, then "ab": the literal is split so that the hex
  // escape cannot swallow the letters.
  EXPECT_NE(out.find("ST_ONE = \"\\xbd\\xaa\\xce\\xbb\" \"ab\";"), std::string::npos) << out;
  EXPECT_NE(out.find("ST_ONE = \"\\xe7\\xb5\\x82\\xe4\\xba\\x86\" \"ab\";"), std::string::npos)
      << out;
  EXPECT_NE(out.find("ST_TWO = \"\\\\\\\"x\\\"\";"), std::string::npos) << out;
  EXPECT_NE(out.find("void set_lang_JPN(void)"), std::string::npos);
  EXPECT_NE(out.find("void set_lang_JPN_utf(void)"), std::string::npos);
}

struct BadList {
  const char *what;
  const char *list;
  const char *named;
};

const BadList kBadLists[] = {
    {"not in JIS X 0208", "MESSAGE(ST_ONE, \"a\")\nMESSAGE(ST_TWO, \"丸①\")\n", "ST_TWO"},
    {"invalid UTF-8", "MESSAGE(ST_ONE, \"\xff\")\nMESSAGE(ST_TWO, \"b\")\n", "ST_ONE"},
    {"control character", "MESSAGE(ST_ONE, \"a\tb\")\nMESSAGE(ST_TWO, \"b\")\n", "ST_ONE"},
    {"empty text", "MESSAGE(ST_ONE, \"\")\nMESSAGE(ST_TWO, \"b\")\n", "ST_ONE"},
    {"unknown escape", "MESSAGE(ST_ONE, \"a\\n\")\nMESSAGE(ST_TWO, \"b\")\n", "ST_ONE"},
    {"key twice", "MESSAGE(ST_ONE, \"a\")\nMESSAGE(ST_TWO, \"b\")\nMESSAGE(ST_ONE, \"c\")\n",
     "ST_ONE"},
    {"key not in upper case", "MESSAGE(ST_ONE, \"a\")\nMESSAGE(ST_Two, \"b\")\n", "ST_Two"},
    {"unclosed line", "MESSAGE(ST_ONE, \"a\"\nMESSAGE(ST_TWO, \"b\")\n", "ST_ONE"},
};

TEST_F(GenTables, RefusesABadListNamingTheKey) {
  for (const BadList &bad : kBadLists) {
    std::string messages;
    EXPECT_EQ(Run(bad.list, messages), 1) << bad.what;
    EXPECT_NE(messages.find(bad.named), std::string::npos) << bad.what << ": " << messages;
    EXPECT_FALSE(OutputExists()) << bad.what;
  }
}

TEST_F(GenTables, FailureKeepsAnEarlierOutputWhole) {
  std::string messages;
  ASSERT_EQ(Run("MESSAGE(ST_ONE, \"a\")\nMESSAGE(ST_TWO, \"b\")\n", messages), 0) << messages;
  const std::string good = Output();
  EXPECT_EQ(Run("MESSAGE(ST_ONE, \"①\")\nMESSAGE(ST_TWO, \"b\")\n", messages), 1);
  EXPECT_EQ(Output(), good);
}

}  // namespace
