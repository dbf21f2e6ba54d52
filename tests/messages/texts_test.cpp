// What the texts of both tables must hold, written out independently of the
// message list.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "tests/messages/catalog.h"

namespace {

struct Table {
  const char *name;
  void (*apply)(void);
  const char *encoding;
};

void PrintTo(const Table &table, std::ostream *os) { *os << table.encoding; }

const Table kTables[] = {{"EucJp", set_lang_JPN, "EUC-JP"}, {"Utf8", set_lang_JPN_utf, "UTF-8"}};

class EachTable : public ::testing::TestWithParam<Table> {
 protected:
  void SetUp() override {
    ClearCatalog();
    texts_ = TableTexts(GetParam().apply);
    ASSERT_EQ(texts_.size(), 199u);
  }
  void TearDown() override { ClearCatalog(); }

  const std::string &Text(const std::string &key) const { return texts_.at(key); }

  // A key's text decoded from the table's encoding.
  std::string Utf8(const std::string &key) const {
    std::string utf8;
    EXPECT_TRUE(Recode("UTF-8", GetParam().encoding, Text(key), utf8)) << key;
    return utf8;
  }

  // The characters of a key's text, whatever the table's encoding.
  std::vector<char32_t> Chars(const std::string &key) const { return CodePoints(Utf8(key)); }

  Texts texts_;
};

INSTANTIATE_TEST_SUITE_P(Tables, EachTable, ::testing::ValuesIn(kTables),
                         [](const auto &info) { return std::string(info.param.name); });

// The placeholders of a text in order: "s" or "d" for each conversion,
// "?" for a percent sign that begins neither.
std::string Placeholders(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    char c = i + 1 < text.size() ? text[i + 1] : '\0';
    out += (c == 's' || c == 'd') ? c : '?';
    ++i;
  }
  return out;
}

// clang-format off
const std::map<std::string, std::string> kPlaceholders = {
    {"ST_DIR_INFO01", "s"}, {"ST_ER_ALK02", "s"}, {"ST_ER_DIR", "s"},
    {"ST_ER_KT03", "s"}, {"ST_ER_SAME_FILE_NAME_AS_DIR", "s"}, {"ST_ER_WRITE", "s"},
    {"ST_FREE_SPACE_INFO01", "s"}, {"ST_IBP_ERR_01", "s"}, {"ST_IBP_ERR_02", "s"},
    {"ST_IBP_ERR_03", "s"}, {"ST_IBP_ERR_04", "s"}, {"ST_IBP_ERR_06", "s"},
    {"ST_IBP_ERR_08", "s"}, {"ST_IBP_ERR_10", "s"}, {"ST_IBP_INFO_06", "s"},
    {"ST_IBP_INFO_12", "s"}, {"ST_IBP_INFO_16", "s"}, {"ST_IBP_INFO_21", "s"},
    {"ST_IBP_INFO_23", "s"}, {"ST_IBP_INFO_24", "s"}, {"ST_IF_ALK07", "s"},
    {"ST_INFO_KT01", "s"}, {"ST_LZMA_WARN01", "s"}, {"ST_PREV_INSTALL_HEAD01", "s"},
    {"ST_SEP_INFO_01", "s"}, {"ST_SEP_INFO_08", "s"}, {"ST_SEP_INFO_09", "s"},
    {"ST_SEP_INFO_10", "s"},
    {"ST_ER_INVALID_RESP1", "ss"}, {"ST_ER_KT05", "ss"}, {"ST_IBP_ERR_05", "ss"},
    {"ST_IBP_INFO_08", "ss"}, {"ST_IBP_INFO_19", "ss"}, {"ST_IBP_INFO_20", "ss"},
    {"ST_REQ0101", "ss"}, {"ST_RES_INST_DIR", "ss"}, {"ST_WARN_NO_CONFIG", "ss"},
    {"ST_INSTALL_OPT01", "ds"}, {"ST_INSTALL_OPT02", "ds"}, {"ST_INSTALL_OPT03", "ds"},
    {"ST_INSTALL_OPT04", "ds"}, {"ST_INSTALL_OPT05", "ds"}, {"ST_INSTALL_OPT06", "ds"},
    {"ST_INSTALL_OPT07", "ds"}, {"ST_INSTALL_OPT08", "ds"}, {"ST_INSTALL_OPT10", "ds"},
    {"ST_INSTALL_OPT09", "d"},
};
// clang-format on

TEST_P(EachTable, HoldsExactlyTheListedPlaceholders) {
  for (const auto &[key, text] : texts_) {
    auto it = kPlaceholders.find(key);
    EXPECT_EQ(Placeholders(text), it == kPlaceholders.end() ? "" : it->second) << key;
  }
}

// clang-format off
const std::set<std::string> kEndInOneBlank = {
    "ST_ER_ALK05", "ST_ER_INSTALLING01", "ST_ER_INVALID_RESP3", "ST_ER_NO_LIBCURL02",
    "ST_IBP_INFO_04", "ST_IBP_INFO_08", "ST_IBP_INFO_19", "ST_IBP_INFO_20",
    "ST_ICE_INFO_04", "ST_IFE_INFO_01", "ST_IF_ALK07", "ST_INFO_ALK04", "ST_INFO_ALK05",
    "ST_INFO_ALK06", "ST_INFO_ALK07", "ST_INFO_ALK08", "ST_INFO_ALK09", "ST_INFO_CLK05",
    "ST_INFO_DEF_CONFIG2", "ST_INFO_HLK05", "ST_INFO_KT04", "ST_INFO_XLK05",
    "ST_IOP_INFO_01", "ST_PLAT_DEP_FILES", "ST_PLAT_INDEP_FILES",
    "ST_RESTATEMENT_ACCEPT_DECLINE", "ST_STATEMENT_ACCEPT_DECLINE", "ST_TO_ACCEPT",
    "ST_TO_DECLINE", "ST_WARN_LD_LIB01", "ST_WARN_LD_LIB05"};
// clang-format on
const std::set<std::string> kEndInTwoBlanks = {"ST_QUE_CONFIG", "ST_RES_INST_DIR"};

TEST_P(EachTable, EndsInTheListedBlanksAndNeverBeginsWithOne) {
  for (const auto &[key, text] : texts_) {
    size_t blanks = text.size() - text.find_last_not_of(' ') - 1;
    size_t expected = kEndInTwoBlanks.count(key) ? 2 : kEndInOneBlank.count(key) ? 1 : 0;
    EXPECT_EQ(blanks, expected) << key;
    EXPECT_NE(text.front(), ' ') << key;
  }
}

TEST_P(EachTable, HasNoControlCharacter) {
  for (const auto &[key, text] : texts_)
    for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << key;
}

TEST_P(EachTable, Has196DistinctTextsAndThreeEqualPairs) {
  std::map<std::string, std::set<std::string>> keysByText;
  for (const auto &[key, text] : texts_) keysByText[text].insert(key);
  EXPECT_EQ(keysByText.size(), 196u);
  std::set<std::set<std::string>> shared;
  for (const auto &[text, keys] : keysByText)
    if (keys.size() > 1) shared.insert(keys);
  const std::set<std::set<std::string>> expected = {{"ST_IBP_INFO_06", "ST_SEP_INFO_01"},
                                                    {"ST_IBP_INFO_26", "ST_IBP_MISC_06"},
                                                    {"ST_WARN_LD_LIB01", "ST_WARN_LD_LIB05"}};
  EXPECT_EQ(shared, expected);
}

TEST_P(EachTable, DirectoryMissingIsTheTailOfTheKitError) {
  const std::string &tail = Text("ST_DIR_INFO01");
  const std::string &whole = Text("ST_ER_ALK02");
  ASSERT_LT(tail.size(), whole.size());
  EXPECT_EQ(whole.substr(whole.size() - tail.size()), tail);
}

// Only the two licence prompts quote their answer words, each quote behind
// three backslashes; only the sudo sentence holds single quotes.
TEST_P(EachTable, BackslashesAndQuotesOnlyWhereListed) {
  for (const auto &[key, text] : texts_) {
    auto backslashes = std::count(text.begin(), text.end(), '\\');
    auto quotes = std::count(text.begin(), text.end(), '"');
    auto singles = std::count(text.begin(), text.end(), '\'');
    EXPECT_EQ(singles > 0, key == "ST_ER_SUDO") << key;
    if (key != "ST_STATEMENT_ACCEPT_DECLINE" && key != "ST_RESTATEMENT_ACCEPT_DECLINE") {
      EXPECT_EQ(backslashes + quotes, 0) << key;
      continue;
    }
    EXPECT_EQ(backslashes, 12) << key;
    EXPECT_EQ(quotes, 4) << key;
    for (size_t i = text.find('"'); i != std::string::npos; i = text.find('"', i + 1))
      EXPECT_EQ(text.compare(i - 3, 3, "\\\\\\"), 0) << key << " at " << i;
    EXPECT_NE(text.find("\\\\\\\"accept\\\\\\\""), std::string::npos) << key;
    EXPECT_NE(text.find("\\\\\\\"decline\\\\\\\""), std::string::npos) << key;
  }
}

TEST_P(EachTable, ColonsHaveABlankBeforeThemSaveInOneText) {
  for (const auto &[key, text] : texts_) {
    bool bare = false;
    for (size_t i = text.find(':'); i != std::string::npos; i = text.find(':', i + 1))
      bare = bare || i == 0 || text[i - 1] != ' ';
    EXPECT_EQ(bare, key == "ST_ICE_INFO_09") << key;
  }
}

TEST_P(EachTable, EllipsesAreThreeToFiveFullStops) {
  for (const auto &[key, text] : texts_) {
    for (size_t i = 0; i < text.size();) {
      size_t run = 0;
      while (i + run < text.size() && text[i + run] == '.') ++run;
      if (run >= 2) {
        EXPECT_TRUE(run >= 3 && run <= 5) << key << ": " << run << " full stops";
      }
      i += run > 0 ? run : 1;
    }
  }
}

// ASCII, hiragana, katakana with the prolonged sound mark, kanji, and
// 、。？「」 only.
bool InRepertoire(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return true;
  if (c >= 0x3041 && c <= 0x3093) return true;
  if ((c >= 0x30A1 && c <= 0x30F6) || c == 0x30FC) return true;
  if (c >= 0x4E00 && c <= 0x9FFF) return true;
  return c == 0x3001 || c == 0x3002 || c == 0xFF1F || c == 0x300C || c == 0x300D;
}

TEST_P(EachTable, UsesOnlyTheAllowedCharacters) {
  for (const auto &[key, text] : texts_) {
    std::vector<char32_t> chars = Chars(key);
    ASSERT_FALSE(chars.empty()) << key;
    for (char32_t c : chars) EXPECT_TRUE(InRepertoire(c)) << key << ": U+" << std::hex << c;
  }
}

TEST_P(EachTable, SentencePartsFitTheirNeighbours) {
  const std::u32string particles = U"はがをにでのともへ";
  std::vector<char32_t> lib01 = Chars("ST_WARN_LD_LIB01");
  ASSERT_FALSE(lib01.empty());
  EXPECT_NE(particles.find(lib01.front()), std::u32string::npos);
  EXPECT_EQ(Chars("ST_WARN_LD_LIB03").back(), U'を');
  EXPECT_EQ(Chars("ST_INFO_XLK04").back(), U'、');
  for (const char *key : {"ST_ER_ALK05", "ST_ER_INSTALLING01"}) {
    const std::string &text = Text(key);
    EXPECT_EQ(text.substr(text.size() - 3), " : ") << key;
  }
}

TEST_P(EachTable, DescriptionIsTheOneLongestText) {
  const std::string &description = Text("ST_DESCRIPTION_RPM");
  std::vector<char32_t> chars = Chars("ST_DESCRIPTION_RPM");
  EXPECT_EQ(chars.size(), 196u);
  auto ascii = std::count_if(chars.begin(), chars.end(), [](char32_t c) { return c < 0x80; });
  EXPECT_EQ(ascii, 68);
  EXPECT_EQ(description.size(), std::string_view(GetParam().encoding) == "UTF-8" ? 452u : 324u);
  for (const auto &[key, text] : texts_) {
    if (key == "ST_DESCRIPTION_RPM") continue;
    EXPECT_LT(Chars(key).size(), 196u) << key;
    EXPECT_LT(text.size(), description.size()) << key;
  }
}

// Plain ASCII exactly where the texts are answer words, names and the one
// English sentence.
TEST_P(EachTable, JapaneseInAllButTheAsciiTexts) {
  std::set<std::string> ascii;
  for (const auto &[key, text] : texts_)
    if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; }))
      ascii.insert(key);
  // clang-format off
  const std::set<std::string> expected = {
      "ST_ACCEPT", "ST_ACCEPT_CAPS", "ST_DECLINE", "ST_DECLINE_CAPS", "ST_YES", "ST_NO",
      "ST_SMALL_Y", "ST_SMALL_N", "ST_CAPS_Y", "ST_CAPS_N", "ST_FOR", "ST_LANG",
      "ST_LANG_SMALL", "ST_IBP_MISC_03", "ST_IBP_MISC_04", "ST_IBP_MISC_05",
      "ST_ER_NO_LIBCURL02", "ST_ER_SUDO", "ST_TESKIL_RPM_NAME", "ST_TESKIL_DEBIAN_NAME",
      "ST_TESKIL_PKG_NAME", "ST_DOVRAK_RPM_NAME"};
  // clang-format on
  EXPECT_EQ(ascii, expected);
}

struct Given {
  const char *key;
  const char *utf8;
  size_t eucBytes;
  size_t utf8Bytes;
};

// The texts that other code prints or relies on, as the system gives them.
const Given kGiven[] = {
    {"ST_ERR_INVALID_OPTION", "無効なオプションが使用されています。", 36, 54},
    {"ST_INFO_SUPPORTED_OPTION", "サポートされるオプション :", 26, 38},
    {"ST_INFO_INSTALL_PATH", "Karvo Teskil を <DIR> ディレクトリ内にインストールします。", 58, 77},
    {"ST_INFO_DISPLAY_HELP", "このヘルプメッセージを表示します", 32, 48},
    {"ST_LZMA_INFO01",
     "ファイルを展開しています。しばらくお待ちください。"
     "コンピュータの設定によっては、時間がかかる場合があります。",
     108, 162},
    {"ST_LZMA_ERR01", "十分なメモリを割り当てることができません。", 42, 63},
    {"ST_LZMA_ERR02",
     "インストーラのコンテンツを展開するための一時ディレクトリを作成できませんでした。", 80, 120},
    {"ST_LZMA_WARN01", "%s とみなして続行", 17, 24},
    {"ST_ER_KT01", "エラー : 現在のディレクトリを調べられません。", 45, 66},
    {"ST_ER_EXIT", "インストールを終了しています...", 31, 45},
    {"ST_IF_ALK07",
     "Karvo Teskil がインストールされているディレクトリを入力してください [%s] : ", 75, 102},
    {"ST_ER_INVALID_RESP1", "無効な応答です。もう一度 %s または %s を入力してください。", 58, 83},
    {"ST_ACCEPT", "accept", 6, 6},
    {"ST_ACCEPT_CAPS", "ACCEPT", 6, 6},
    {"ST_DECLINE", "decline", 7, 7},
    {"ST_DECLINE_CAPS", "DECLINE", 7, 7},
    {"ST_YES", "yes", 3, 3},
    {"ST_NO", "no", 2, 2},
    {"ST_SMALL_Y", "y", 1, 1},
    {"ST_SMALL_N", "n", 1, 1},
    {"ST_CAPS_Y", "Y", 1, 1},
    {"ST_CAPS_N", "N", 1, 1},
    {"ST_FOR", "for", 3, 3},
    {"ST_LANG", "JPN", 3, 3},
    {"ST_LANG_SMALL", "jpn", 3, 3},
    {"ST_IBP_MISC_03", "Mozilla", 7, 7},
    {"ST_IBP_MISC_04", "Firefox", 7, 7},
    {"ST_IBP_MISC_05", "Netscape", 8, 8},
    {"ST_ER_NO_LIBCURL02", "curl ver ", 9, 9},
    {"ST_ER_SUDO",
     "Karvo Teskil does not need to be run as a privileged user. "
     "Please remove 'sudo' from the beginning of the command.",
     114, 114},
    {"ST_TESKIL_RPM_NAME", "KarvoTeskil_jpn", 15, 15},
    {"ST_TESKIL_DEBIAN_NAME", "karvoteskil-jpn", 15, 15},
    {"ST_TESKIL_PKG_NAME", "KRVOteskl-jpn", 13, 13},
    {"ST_DOVRAK_RPM_NAME", "KarvoSambrel_jpn", 16, 16},
};

TEST_P(EachTable, GivenTextsByteForByte) {
  const bool utf8 = std::string_view(GetParam().encoding) == "UTF-8";
  for (const Given &g : kGiven) {
    const std::string &text = Text(g.key);
    EXPECT_EQ(text.size(), utf8 ? g.utf8Bytes : g.eucBytes) << g.key;
    std::string expected = g.utf8;
    if (!utf8) {
      ASSERT_TRUE(Recode("EUC-JP", "UTF-8", g.utf8, expected)) << g.key;
    }
    EXPECT_EQ(text, expected) << g.key;
  }
}

struct Wording {
  const char *key;
  const char *holds;
  const char *lacks;
};

// What a text must say for its meaning, and the wording that said another.
const Wording kWordings[] = {
    {"ST_WARN_NO_LIBSSL02", "libssl 0.9.7 をインストールしてください。", "インストールします"},
    {"ST_STATEMENT_ACCEPT_DECLINE", "、同意せずに終了する場合は ", "同意しない"},
    {"ST_REQ0101", "、同意せずに終了する場合は %s を", "同意しない"},
    {"ST_IBP_INFO_04", "ブラウザの番号を入力してください : ", "選択"},
    {"ST_IBP_ERR_07", "環境変数 HOME が設定されていません。", "使用できません"},
    {"ST_MIME_INFO_01", "再度ログインした後に有効になります。", "変更した"},
    {"ST_IBP_INFO_27", "プラグイン用のディレクトリを作成しています", "フォルダ"},
    {"ST_IBP_ERR_04", "ディレクトリ %s を作成できません。", "フォルダ"},
    {"ST_IBP_ERR_06", "ディレクトリ %s が見つかりません。", "フォルダ"},
    {"ST_IBP_ERR_08", "ディレクトリ %s を削除できません。", "フォルダ"},
    {"ST_SEP_INFO_06", "インストールディレクトリが見つかりません。", "フォルダ"},
};

TEST_P(EachTable, WordingSaysWhatTheMessageMeans) {
  for (const Wording &w : kWordings) {
    const std::string text = Utf8(w.key);
    EXPECT_TRUE(text.find(w.holds) != std::string::npos) << w.key << " lacks " << w.holds;
    EXPECT_TRUE(text.find(w.lacks) == std::string::npos) << w.key << " says " << w.lacks;
  }
}

// The given texts say ディレクトリ; one word for one thing in every text.
TEST_P(EachTable, NoTextSaysFolder) {
  for (const auto &[key, text] : texts_)
    EXPECT_EQ(Utf8(key).find("フォルダ"), std::string::npos) << key;
}

// The request is the accept prompt's sentence with its two quoted words as
// placeholders and without the closing " : ".
TEST_P(EachTable, RequestIsTheAcceptPromptsSentence) {
  std::string sentence = Text("ST_STATEMENT_ACCEPT_DECLINE");
  for (const char *quoted : {"\\\\\\\"accept\\\\\\\"", "\\\\\\\"decline\\\\\\\""}) {
    size_t at = sentence.find(quoted);
    ASSERT_NE(at, std::string::npos) << quoted;
    sentence.replace(at, std::string_view(quoted).size(), "%s");
  }
  ASSERT_GE(sentence.size(), 3u);
  ASSERT_EQ(sentence.substr(sentence.size() - 3), " : ");
  sentence.resize(sentence.size() - 3);
  EXPECT_EQ(Text("ST_REQ0101"), sentence);
}

class BothTables : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearCatalog();
    euc_ = TableTexts(set_lang_JPN);
    utf_ = TableTexts(set_lang_JPN_utf);
  }
  void TearDown() override { ClearCatalog(); }
  Texts euc_;
  Texts utf_;
};

TEST_F(BothTables, EucJpTextsDecodeToTheUtf8Texts) {
  for (const auto &[key, text] : euc_) {
    std::string decoded;
    ASSERT_TRUE(Recode("UTF-8", "EUC-JP", text, decoded)) << key;
    EXPECT_EQ(decoded, utf_.at(key)) << key;
  }
}

// ASCII bytes, or two-byte JIS X 0208 codes: no single shifts 0x8E/0x8F.
TEST_F(BothTables, EucJpUsesOnlyAsciiAndJisX0208) {
  for (const auto &[key, text] : euc_) {
    for (size_t i = 0; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c < 0x80) continue;
      ASSERT_LT(i + 1, text.size()) << key;
      unsigned char d = static_cast<unsigned char>(text[++i]);
      EXPECT_TRUE(c >= 0xA1 && c <= 0xFE && d >= 0xA1 && d <= 0xFE) << key << " at " << i;
    }
  }
}

TEST_F(BothTables, Utf8IsThreeByteBmpWithoutByteOrderMark) {
  for (const auto &[key, text] : utf_) {
    std::vector<char32_t> chars = CodePoints(text);
    ASSERT_FALSE(chars.empty()) << key;
    EXPECT_NE(chars.front(), U'\uFEFF') << key;
    size_t expected = 0;
    for (char32_t c : chars) expected += c < 0x80 ? 1 : c >= 0x800 && c <= 0xFFFF ? 3 : 99;
    EXPECT_EQ(text.size(), expected) << key;
  }
}

// Known JIS X 0208 codes, so the check does not rest on iconv alone.
TEST_F(BothTables, EndingMessageInEucJpBytes) {
  EXPECT_EQ(euc_.at("ST_ER_EXIT"),
            "\xA5\xA4\xA5\xF3\xA5\xB9\xA5\xC8\xA1\xBC\xA5\xEB\xA4\xF2\xBD\xAA\xCE\xBB"
            "\xA4\xB7\xA4\xC6\xA4\xA4\xA4\xDE\xA4\xB9...");
}

}  // namespace
