// The message keys: null until a table is applied, exported under their own
// names, and wholly replaced by each application of a table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/messages/catalog.h"

namespace {

bool AllKeysNull() {
  for (const KeyRef &k : kKeys)
    if (*k.key != nullptr) return false;
  return true;
}

// Taken during static initialisation, before any test can apply a table.
const bool kAllNullAtStart = AllKeysNull();
const bool kNoTableAtStart = call_func == nullptr;

class Keys : public ::testing::Test {
 protected:
  void SetUp() override { ClearCatalog(); }
  void TearDown() override { ClearCatalog(); }
};

TEST(KeysAtStart, AreNullAndNoTableIsRemembered) {
  EXPECT_TRUE(kAllNullAtStart);
  EXPECT_TRUE(kNoTableAtStart);
}

TEST(KeysList, HoldsThe199DistinctKeys) {
  std::set<std::string> names;
  std::set<const char **> addresses;
  for (const KeyRef &k : kKeys) {
    names.insert(k.name);
    addresses.insert(k.key);
  }
  EXPECT_EQ(names.size(), 199u);
  EXPECT_EQ(addresses.size(), 199u);
}

// The install script finds the keys by their plain names in the executable.
TEST(KeysExport, EveryKeyAndFunctionUnderItsOwnName) {
  for (const KeyRef &k : kKeys)
    EXPECT_EQ(dlsym(RTLD_DEFAULT, k.name), static_cast<void *>(k.key)) << k.name;
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "call_func"), static_cast<void *>(&call_func));
  for (const char *fn : {"set_lang_JPN", "set_lang_JPN_utf", "replace", "StrCaseStr"})
    EXPECT_NE(dlsym(RTLD_DEFAULT, fn), nullptr) << fn;
}

TEST_F(Keys, EitherTableFillsEveryKeyWithText) {
  for (auto table : {set_lang_JPN, set_lang_JPN_utf}) {
    ClearCatalog();
    table();
    for (const KeyRef &k : kKeys) {
      ASSERT_NE(*k.key, nullptr) << k.name;
      EXPECT_NE((*k.key)[0], '\0') << k.name;
    }
  }
}

TEST_F(Keys, ATableAppliesNoTableOfItsOwnAccord) {
  set_lang_JPN_utf();
  EXPECT_EQ(call_func, nullptr);
}

TEST_F(Keys, TheLaterTableReplacesEveryText) {
  const Texts euc = TableTexts(set_lang_JPN);
  const Texts utf = TableTexts(set_lang_JPN_utf);
  ASSERT_EQ(euc.size(), 199u);
  ASSERT_EQ(utf.size(), 199u);

  ClearCatalog();
  set_lang_JPN();
  set_lang_JPN_utf();
  EXPECT_EQ(Snapshot(), utf);

  ClearCatalog();
  set_lang_JPN_utf();
  set_lang_JPN();
  EXPECT_EQ(Snapshot(), euc);
}

TEST_F(Keys, ApplyingATableTwiceChangesNothing) {
  for (auto table : {set_lang_JPN, set_lang_JPN_utf}) {
    const Texts once = TableTexts(table);
    table();
    EXPECT_EQ(Snapshot(), once);
  }
}

// The tables differ exactly where a text holds Japanese.
TEST_F(Keys, TablesDifferOnlyInTheJapaneseTexts) {
  const Texts euc = TableTexts(set_lang_JPN);
  const Texts utf = TableTexts(set_lang_JPN_utf);
  for (const auto &[name, text] : utf) {
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    if (ascii) {
      EXPECT_EQ(euc.at(name), text) << name;
    } else {
      EXPECT_NE(euc.at(name), text) << name;
    }
  }
}

}  // namespace
