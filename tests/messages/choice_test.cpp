// Choosing the table from LANG, the match rule behind it, and what prints
// while no table has been applied.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/messages/catalog.h"

namespace {

struct MatchCase {
  const char *s;
  const char *find;
  int expected;
};

const MatchCase kMatchCases[] = {
    {nullptr, "utf", 0},
    {"utf", nullptr, 0},
    {nullptr, nullptr, 0},
    {"", "utf", 0},
    {"abc", "", 0},
    {"", "", 0},
    {"ab", "abc", 1},
    {"abx", "abc", 0},
    {"xABc", "abc", 1},
    {"ABC", "abc", 1},
    {"abc", "ABC", 1},
    {"xxabcxx", "abc", 1},
    // A failed try resumes one byte after its start, not after the bytes it read.
    {"aabc", "abc", 1},
    {"ababc", "abc", 1},
    {"ab_", "abc", 0},
    {"c", "abc", 0},
    // Only a-z fold; bytes above 0x7F compare as they are.
    {"\xC1\xC2", "\xE1\xE2", 0},
    {"\xE1\xE2", "\xE1\xE2", 1},
    {"[", "{", 0},
};

TEST(StrCaseStr, MatchRule) {
  for (const MatchCase &c : kMatchCases) {
    EXPECT_EQ(StrCaseStr(c.s, c.find), c.expected)
        << (c.s ? c.s : "(null)") << " / " << (c.find ? c.find : "(null)");
  }
}

TEST(StrCaseStr, ChangesNeitherString) {
  char s[] = "en_US.utf-8";
  char find[] = "UTF";
  EXPECT_EQ(StrCaseStr(s, find), 1);
  EXPECT_STREQ(s, "en_US.utf-8");
  EXPECT_STREQ(find, "UTF");
}

// Restores LANG and an empty catalog around each test.
class Choice : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *lang = getenv("LANG");
    if (lang != nullptr) saved_ = lang;
    ClearCatalog();
    euc_ = TableTexts(set_lang_JPN);
    utf_ = TableTexts(set_lang_JPN_utf);
    ClearCatalog();
  }
  void TearDown() override {
    if (saved_)
      setenv("LANG", saved_->c_str(), 1);
    else
      unsetenv("LANG");
    ClearCatalog();
  }

  static void SetLang(const char *value) {
    if (value == nullptr)
      unsetenv("LANG");
    else
      setenv("LANG", value, 1);
  }

  std::optional<std::string> saved_;
  Texts euc_;
  Texts utf_;
};

struct LangCase {
  const char *lang;
  bool utf8;
};

// clang-format off
const LangCase kLangCases[] = {
    {"ja_JP.UTF-8", true}, {"ja_JP.utf8", true}, {"en_US.UTF-8", true},
    {"de_DE.UTF-8", true}, {"ru_RU", true}, {"en_US.UT", true}, {"U", true},
    {"xut", true}, {"C.uTf8", true},
    {"POSIX", false}, {"", false}, {"ja_JP.eucJP", false}, {"ja", false},
    {"ja_JP.PCK", false}, {"de_DE", false}, {"C", false}, {"ja_JP.uft8", false},
    // Bytes above 0x7F never stand for a letter of utf.
    {"ja_JP.\xD5\xD4\xC6", false}, {"\xF5", false}, {"\xF5T", false},
    {"\xD5t", false}, {"ja_JP.\xB5tf8", false}, {"\xE9u", true},
};
// clang-format on

TEST_F(Choice, LangValueChoosesTheTable) {
  for (const LangCase &c : kLangCases) {
    ClearCatalog();
    SetLang(c.lang);
    replace();
    EXPECT_EQ(Snapshot(), c.utf8 ? utf_ : euc_) << "LANG=" << c.lang;
    EXPECT_EQ(call_func, c.utf8 ? set_lang_JPN_utf : set_lang_JPN) << "LANG=" << c.lang;
  }
}

TEST_F(Choice, UnsetLangWithNoTableLeavesEveryKeyNull) {
  SetLang(nullptr);
  replace();
  EXPECT_TRUE(Snapshot().empty());
  EXPECT_EQ(call_func, nullptr);
}

TEST_F(Choice, UnsetLangAppliesTheRememberedTableAgain) {
  for (const char *lang : {"ja_JP.eucJP", "ja_JP.UTF-8"}) {
    ClearCatalog();
    SetLang(lang);
    replace();
    const Texts chosen = Snapshot();
    for (const KeyRef &k : kKeys) *k.key = nullptr;
    SetLang(nullptr);
    replace();
    EXPECT_EQ(Snapshot(), chosen) << "after LANG=" << lang;
  }
}

TEST_F(Choice, ASetLangChoosesAfresh) {
  SetLang("ja_JP.UTF-8");
  replace();
  SetLang("ja_JP.eucJP");
  replace();
  EXPECT_EQ(Snapshot(), euc_);
  SetLang(nullptr);
  replace();
  EXPECT_EQ(Snapshot(), euc_);
  EXPECT_EQ(call_func, set_lang_JPN);
}

TEST_F(Choice, LangIsNotChanged) {
  SetLang("ru_RU");
  replace();
  EXPECT_STREQ(getenv("LANG"), "ru_RU");
}

// With no table the launcher prints the English meaning; the one used as a
// format must carry exactly one %s, the others none.
TEST(EnglishFallback, PrintableAndSafeAsUsed) {
  struct Fallback {
    const char *key;
    const char *text;
    int conversions;
  };
  const Fallback fallbacks[] = {
      {"ST_ERR_INVALID_OPTION", english::ST_ERR_INVALID_OPTION, 0},
      {"ST_INFO_SUPPORTED_OPTION", english::ST_INFO_SUPPORTED_OPTION, 0},
      {"ST_INFO_INSTALL_PATH", english::ST_INFO_INSTALL_PATH, 0},
      {"ST_INFO_DISPLAY_HELP", english::ST_INFO_DISPLAY_HELP, 0},
      {"ST_LZMA_INFO01", english::ST_LZMA_INFO01, 0},
      {"ST_LZMA_ERR01", english::ST_LZMA_ERR01, 0},
      {"ST_LZMA_ERR02", english::ST_LZMA_ERR02, 0},
      {"ST_LZMA_WARN01", english::ST_LZMA_WARN01, 1},
      {"ST_ER_KT01", english::ST_ER_KT01, 0},
      {"ST_ER_EXIT", english::ST_ER_EXIT, 0},
  };
  for (const Fallback &f : fallbacks) {
    ASSERT_NE(f.text, nullptr) << f.key;
    std::string text = f.text;
    EXPECT_FALSE(text.empty()) << f.key;
    int percents = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << f.key;
      if (c == '%') {
        EXPECT_EQ(text.compare(i, 2, "%s"), 0) << f.key;
        ++percents;
      }
    }
    EXPECT_EQ(percents, f.conversions) << f.key;
  }
}

TEST(EnglishFallback, MsgPrefersTheTableText) {
  ClearCatalog();
  EXPECT_EQ(MSG(ST_ER_EXIT), english::ST_ER_EXIT);
  set_lang_JPN_utf();
  EXPECT_EQ(MSG(ST_ER_EXIT), ST_ER_EXIT);
  ClearCatalog();
}

}  // namespace
