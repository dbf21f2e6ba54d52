// The option check: which arguments decide, and the usage text's bytes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "messages/messages.h"
#include "scratch.h"

namespace {

struct OptionCase {
  std::vector<std::string> args;
  int result;
  bool invalid_text;  // the usage text opens with the invalid-option text
};

void PrintTo(const OptionCase &c, std::ostream *os) {
  *os << "args:";
  for (const std::string &arg : c.args) *os << " '" << arg << "'";
}

const int kGoOn = kOptionsAccepted;

const OptionCase kOptionCases[] = {
    {{}, kGoOn, false},
    {{"--install_path=/opt/x"}, kGoOn, false},
    {{"--install_path=a", "--install_path=b"}, kGoOn, false},
    {{"--install_path=/does/not/exist"}, kGoOn, false},
    {{"-h"}, 0, false},
    {{"--help"}, 0, false},
    {{"--install_path=/x", "-h"}, 0, false},
    {{"-h", "bogus"}, 0, false},
    {{"--install_path="}, 1, true},
    {{"--install_path"}, 1, true},
    {{"--INSTALL_PATH=/x"}, 1, true},
    {{"-H"}, 1, true},
    {{"--HELP"}, 1, true},
    {{"-help"}, 1, true},
    {{"-hx"}, 1, true},
    {{"--help="}, 1, true},
    {{""}, 1, true},
    {{"bogus", "-h"}, 1, true},
    {{"--install_path=/x", "bogus"}, 1, true},
};

struct CheckRun {
  std::vector<char *> argv;
  int result;
};

void run_check(void *arg) {
  CheckRun *run = static_cast<CheckRun *>(arg);
  run->result = check_options(static_cast<int>(run->argv.size()) - 1, run->argv.data());
}

class OptionCheck : public ::testing::TestWithParam<OptionCase> {
 protected:
  void SetUp() override {
    ST_ERR_INVALID_OPTION = "INVALID";
    ST_INFO_SUPPORTED_OPTION = "HEADING";
    ST_INFO_INSTALL_PATH = "PATH-MEANING";
    ST_INFO_DISPLAY_HELP = "HELP-MEANING";
  }
};

const char kUsage[] =
    "\nHEADING\n"
    "\t[--install_path=<DIR>]: PATH-MEANING\n"
    "\t[-h | --help]: HELP-MEANING\n\n";

TEST_P(OptionCheck, DecidesOnTheFirstDecidingArgument) {
  std::vector<std::string> texts = GetParam().args;
  std::string self = "installer";
  CheckRun run;
  run.argv.push_back(&self[0]);
  for (std::string &text : texts) run.argv.push_back(&text[0]);
  run.argv.push_back(nullptr);
  const std::string out = capture_stdout(run_check, &run);

  EXPECT_EQ(run.result, GetParam().result);
  if (GetParam().result == kGoOn)
    EXPECT_EQ(out, "");
  else if (GetParam().invalid_text)
    EXPECT_EQ(out, std::string("\nINVALID") + kUsage);
  else
    EXPECT_EQ(out, kUsage);
}

INSTANTIATE_TEST_SUITE_P(Arguments, OptionCheck, ::testing::ValuesIn(kOptionCases));

TEST(OptionCheck, StopsAtANullSlotBeforeTheCount) {
  char self[] = "installer", bogus[] = "bogus";
  char *argv[] = {self, nullptr, bogus, nullptr};
  EXPECT_EQ(check_options(3, argv), kGoOn);
}

}  // namespace
