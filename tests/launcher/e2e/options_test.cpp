// The option check and the usage text, seen from the shell.
#include "harness.h"
#include "texts.h"

namespace e2e {
namespace {

// A run that ends in the option check never gets near the 10 s delay.
constexpr double kQuick = 5;

// One run that must end with the usage text on standard output. The lang field both sets the
// launcher's environment and picks the table its output is compared with.
struct UsageCase {
  const char *name;
  const char *lang;  // null: LANG unset
  std::vector<std::string> args;
  bool invalid;
};

// GoogleTest finds this overload by argument type and prints the case's name in a failure instead
// of dumping the struct's bytes.
void PrintTo(const UsageCase &c, std::ostream *os) { *os << c.name; }

class UsageTest : public E2eTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, PrintsUsageInTheChosenTableAndEnds) {
  const UsageCase &c = GetParam();
  Launch run = Recorder();
  run.args = c.args;
  run.env = c.lang != nullptr ? With(BaseEnv(), std::string("LANG=") + c.lang)
                              : Without(BaseEnv(), "LANG");
  // Null means English, a name containing "UTF" means the UTF-8 table, and anything else is taken
  // as EUC-JP. A new case with LANG "C", say, would therefore be compared with EUC-JP bytes.
  const Texts &texts = c.lang == nullptr                                      ? English()
                       : std::string(c.lang).find("UTF") != std::string::npos ? Utf8()
                                                                              : EucJp();
  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited);
  EXPECT_EQ(o.code, c.invalid ? 1 : 0);
  // The complaint about an invalid option is expected on standard output together with the usage
  // text, and standard error stays empty even when the status is 1.
  EXPECT_EQ(o.out, UsageText(texts, c.invalid));
  EXPECT_EQ(o.err, "");
  EXPECT_LT(o.seconds, kQuick);
  EXPECT_FALSE(TarRan());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, UsageTest,
    ::testing::Values(UsageCase{"HelpUtf8", "ja_JP.UTF-8", {"-h"}, false},
                      UsageCase{"LongHelpUtf8", "ja_JP.UTF-8", {"--help"}, false},
                      UsageCase{"HelpEucJp", "ja_JP.eucJP", {"--help"}, false},
                      UsageCase{"InvalidEucJp", "ja_JP.eucJP", {"--bogus"}, true},
                      UsageCase{"InvalidUtf8", "ja_JP.UTF-8", {"--bogus"}, true},
                      UsageCase{"HelpNoLang", nullptr, {"-h"}, false},
                      UsageCase{"InvalidNoLang", nullptr, {"-x"}, true}),
    CaseName());

enum class Verdict { kHelp, kRefused, kAccepted };

struct ArgCase {
  const char *name;
  std::vector<std::string> args;
  Verdict verdict;
};

void PrintTo(const ArgCase &c, std::ostream *os) { *os << c.name; }

class ArgumentTest : public E2eTest, public ::testing::WithParamInterface<ArgCase> {};

// Scanning stops at the first deciding argument: {"-h", "--bogus"} gives help with status 0, while
// {"--bogus", "-h"} is refused with status 1. A valid --install_path does not decide, so the
// arguments after it still count.
TEST_P(ArgumentTest, IsJudgedByTheFirstArgumentThatDecides) {
  const ArgCase &c = GetParam();
  Launch run = Recorder();
  run.args = c.args;
  Outcome o = Execute(run);
  ASSERT_TRUE(o.exited);
  EXPECT_EQ(o.err, "");
  switch (c.verdict) {
    case Verdict::kHelp:
      EXPECT_EQ(o.code, 0);
      EXPECT_EQ(o.out, UsageText(Utf8(), false));
      EXPECT_FALSE(ScriptRan());
      break;
    case Verdict::kRefused:
      EXPECT_EQ(o.code, 1);
      EXPECT_EQ(o.out, UsageText(Utf8(), true));
      EXPECT_FALSE(ScriptRan());
      break;
    case Verdict::kAccepted:
      EXPECT_EQ(o.code, 0);
      EXPECT_EQ(o.out, PleaseWaitLine(Utf8()));
      // Must stop the test on failure, because the next line takes the first element of the
      // recorded list.
      ASSERT_TRUE(ScriptRan());
      // The program name is copied from the recording, so it is not checked here. What is checked
      // is that the user's arguments arrive unchanged and in order, with one --lzma entry naming
      // the start directory appended last.
      std::vector<std::string> expected{RecordedArgv().front()};
      expected.insert(expected.end(), c.args.begin(), c.args.end());
      expected.push_back("--lzma=" + start_);
      EXPECT_EQ(RecordedArgv(), expected);
      break;
  }
  // An accepted run goes on to extract and start the script, so the time limit applies only to the
  // other two verdicts.
  if (c.verdict != Verdict::kAccepted) {
    EXPECT_LT(o.seconds, kQuick);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentTest,
    ::testing::Values(
        ArgCase{"UpperH", {"-H"}, Verdict::kRefused},
        ArgCase{"UpperHelp", {"--HELP"}, Verdict::kRefused},
        ArgCase{"HelpWithValue", {"--help=x"}, Verdict::kRefused},
        ArgCase{"HelpOneDash", {"-help"}, Verdict::kRefused},
        ArgCase{"HAttached", {"-hx"}, Verdict::kRefused},
        ArgCase{"PrefixUpperCase", {"--INSTALL_PATH=/opt"}, Verdict::kRefused},
        ArgCase{"PrefixAlone", {"--install_path="}, Verdict::kRefused},
        ArgCase{"PrefixWithoutEquals", {"--install_path"}, Verdict::kRefused},
        ArgCase{"Empty", {""}, Verdict::kRefused},
        ArgCase{"HelpAfterRefused", {"--bogus", "-h"}, Verdict::kRefused},
        ArgCase{"RefusedAfterHelp", {"-h", "--bogus"}, Verdict::kHelp},
        ArgCase{"HelpAfterInstallPath", {"--install_path=/opt", "--help"}, Verdict::kHelp},
        ArgCase{"RefusedAfterInstallPath", {"--install_path=/opt", "-x"}, Verdict::kRefused},
        ArgCase{"InstallPathsNotExamined",
                {"--install_path=/no/such/dir", "--install_path=x"},
                Verdict::kAccepted}),
    CaseName());

}  // namespace
}  // namespace e2e
