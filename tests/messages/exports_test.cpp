// The installer exports every message key under its exact name. The names
// are written out here rather than taken from the message list, so that a
// key misspelt in the catalog cannot pass by being misspelt the same way
// in its test.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// Laid out by family, as the names are grouped.
// clang-format off
const char *const kKeyNames[] = {
    // Self-extraction
    "ST_LZMA_INFO01", "ST_LZMA_ERR01", "ST_LZMA_ERR02", "ST_LZMA_WARN01",
    // Command-line help
    "ST_ERR_INVALID_OPTION", "ST_INFO_SUPPORTED_OPTION", "ST_INFO_INSTALL_PATH",
    "ST_INFO_DISPLAY_HELP",
    // Product installer
    "ST_ER_KT01", "ST_ER_KT02", "ST_ER_KT03", "ST_ER_KT04", "ST_ER_KT05", "ST_INFO_KT01",
    "ST_INFO_KT03", "ST_INFO_KT04",
    // Asian language kit
    "ST_WEL_ALK", "ST_INFO_ALK01", "ST_INFO_ALK03", "ST_INFO_ALK04", "ST_INFO_ALK05",
    "ST_INFO_ALK06", "ST_INFO_ALK07", "ST_INFO_ALK08", "ST_INFO_ALK09", "ST_INFO_ALK_CMPLT",
    "ST_IF_ALK07", "ST_ER_ALK01", "ST_ER_ALK02", "ST_ER_ALK04", "ST_ER_ALK05", "ST_ER_ALK06",
    // Central-European font pack
    "ST_WEL_CLK", "ST_INFO_CLK04", "ST_INFO_CLK05",
    // Extended language pack
    "ST_WEL_HLK", "ST_INFO_HLK04", "ST_INFO_HLK05",
    // Extended language-support font pack
    "ST_WEL_XLK", "ST_INFO_XLK04", "ST_INFO_XLK05",
    // Configurations
    "ST_INFO_DEF_CONFIG1", "ST_INFO_DEF_CONFIG2",
    // Platform menu
    "ST_INSTALL_OPT01", "ST_INSTALL_OPT02", "ST_INSTALL_OPT03", "ST_INSTALL_OPT04",
    "ST_INSTALL_OPT05", "ST_INSTALL_OPT06", "ST_INSTALL_OPT07", "ST_INSTALL_OPT08",
    "ST_INSTALL_OPT09", "ST_INSTALL_OPT10",
    // General errors
    "ST_ER_DIR", "ST_ER_EXIT", "ST_ER_INSTALLING01", "ST_ER_INSTALLING02",
    "ST_ER_INVALID_RESP1", "ST_ER_INVALID_RESP2", "ST_ER_INVALID_RESP3", "ST_ER_LIC_NOT_ACCP",
    "ST_ER_NO_CONFIG", "ST_ER_NO_LIBCURL01", "ST_ER_NO_LIBCURL02", "ST_ER_NO_LIBCURL03",
    "ST_ER_NO_LIC_FILE", "ST_ER_SAME_FILE_NAME_AS_DIR", "ST_ER_SUDO", "ST_ER_WRITE",
    // Warnings
    "ST_WARN_LD_LIB01", "ST_WARN_LD_LIB02", "ST_WARN_LD_LIB03", "ST_WARN_LD_LIB04",
    "ST_WARN_LD_LIB05", "ST_WARN_NO_CONFIG", "ST_WARN_NO_LIBSSL01", "ST_WARN_NO_LIBSSL02",
    "ST_WARN_NO_MOZILLA_PATH",
    // Browser plug-in: no INFO_22, and MISC starts at 03
    "ST_IBP_INFO_01", "ST_IBP_INFO_02", "ST_IBP_INFO_03", "ST_IBP_INFO_04", "ST_IBP_INFO_05",
    "ST_IBP_INFO_06", "ST_IBP_INFO_07", "ST_IBP_INFO_08", "ST_IBP_INFO_09", "ST_IBP_INFO_10",
    "ST_IBP_INFO_11", "ST_IBP_INFO_12", "ST_IBP_INFO_13", "ST_IBP_INFO_14", "ST_IBP_INFO_15",
    "ST_IBP_INFO_16", "ST_IBP_INFO_17", "ST_IBP_INFO_18", "ST_IBP_INFO_19", "ST_IBP_INFO_20",
    "ST_IBP_INFO_21", "ST_IBP_INFO_23", "ST_IBP_INFO_24", "ST_IBP_INFO_25", "ST_IBP_INFO_26",
    "ST_IBP_INFO_27", "ST_IBP_INFO_28", "ST_IBP_ERR_01", "ST_IBP_ERR_02", "ST_IBP_ERR_03",
    "ST_IBP_ERR_04", "ST_IBP_ERR_05", "ST_IBP_ERR_06", "ST_IBP_ERR_07", "ST_IBP_ERR_08",
    "ST_IBP_ERR_09", "ST_IBP_ERR_10", "ST_IBP_ERR_11", "ST_IBP_MISC_03", "ST_IBP_MISC_04",
    "ST_IBP_MISC_05", "ST_IBP_MISC_06",
    // Web-site certificate
    "ST_ICE_INFO_01", "ST_ICE_INFO_02", "ST_ICE_INFO_03", "ST_ICE_INFO_04", "ST_ICE_INFO_05",
    "ST_ICE_INFO_06", "ST_ICE_INFO_07", "ST_ICE_INFO_08", "ST_ICE_INFO_09",
    // SELinux contexts
    "ST_SEP_INFO_01", "ST_SEP_INFO_02", "ST_SEP_INFO_03", "ST_SEP_INFO_04", "ST_SEP_INFO_05",
    "ST_SEP_INFO_06", "ST_SEP_INFO_07", "ST_SEP_INFO_08", "ST_SEP_INFO_09", "ST_SEP_INFO_10",
    // Office-suite plug-in
    "ST_IOP_ERR_01", "ST_IOP_ERR_02", "ST_IOP_ERR_03", "ST_IOP_ERR_04", "ST_IOP_INFO_01",
    "ST_IOP_INFO_02",
    // Maker's plug-in
    "ST_IKP_ERR_01", "ST_IKP_INFO_01",
    // Firefox extension
    "ST_IFE_ERR_01", "ST_IFE_INFO_01", "ST_IFE_INFO_02",
    // Other product
    "ST_IBX_INFO_01",
    // MIME types
    "ST_MIME_INFO_01",
    // Questions: both QUE_ and QUES_
    "ST_QUE_CONFIG", "ST_QUE_CONT", "ST_QUES_CREAT_DIR", "ST_QUES_MOZILLA_INSTALL_DIR",
    "ST_QUES_SKIP_MOZILLA_PATH",
    // Package metadata
    "ST_COMMENT_RPM", "ST_DESCRIPTION_RPM", "ST_SUMMARY_RPM", "ST_TESKIL_RPM_NAME",
    "ST_TESKIL_DEBIAN_NAME", "ST_TESKIL_PKG_NAME", "ST_DOVRAK_RPM_NAME", "ST_RPM_CAN_NOT_DEL",
    // Licence agreement
    "ST_STATEMENT_ACCEPT_DECLINE", "ST_RESTATEMENT_ACCEPT_DECLINE", "ST_TO_ACCEPT",
    "ST_TO_DECLINE", "ST_REQ0101",
    // Progress
    "ST_SETTING_UP_BROWSER_PLUGIN", "ST_SETTING_UP_ICONS", "ST_SETTING_UP_LIBS",
    "ST_PLAT_DEP_FILES", "ST_PLAT_INDEP_FILES",
    // Words
    "ST_ACCEPT", "ST_ACCEPT_CAPS", "ST_DECLINE", "ST_DECLINE_CAPS", "ST_YES", "ST_NO",
    "ST_SMALL_Y", "ST_SMALL_N", "ST_CAPS_Y", "ST_CAPS_N", "ST_FOR", "ST_OR", "ST_THE_FILE",
    "ST_VERSION", "ST_DONE_WORD", "ST_COMMENT_WORD", "ST_DESCRIPTION_WORD", "ST_LANG",
    "ST_LANG_SMALL",
    // Other
    "ST_DIR_INFO01", "ST_FREE_SPACE_INFO01", "ST_PREV_INSTALL_HEAD01", "ST_RES_INST_DIR",
    "ST_UNINSTALL_SUCCESS",
};
// clang-format on

struct Symbol {
  char type;
  std::string size;
};

// The installer's defined dynamic symbols by name, as nm reads them.
std::map<std::string, Symbol> exported_symbols() {
  std::map<std::string, Symbol> symbols;
  const std::string command = std::string("nm -D --defined-only -P '") + INSTALLER + "'";
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return symbols;
  std::string listing;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) listing.append(buf, n);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, type, value, size;
    fields >> name >> type >> value >> size;
    if (!type.empty()) symbols[name] = {type[0], size};
  }
  return symbols;
}

// Both directions: every listed key is exported as a pointer-sized data
// object, and no other ST_ name is.
TEST(InstallerExports, ExactlyTheListedKeys) {
  const std::map<std::string, Symbol> symbols = exported_symbols();
  ASSERT_FALSE(symbols.empty()) << "nm lists nothing for " << INSTALLER;
  std::set<std::string> listed(std::begin(kKeyNames), std::end(kKeyNames));
  ASSERT_EQ(listed.size(), std::size(kKeyNames)) << "a name is listed twice here";

  std::ostringstream pointer_size;
  pointer_size << std::hex << sizeof(const char *);
  for (const std::string &name : listed) {
    auto it = symbols.find(name);
    if (it == symbols.end()) {
      ADD_FAILURE() << name << " is not exported";
      continue;
    }
    EXPECT_TRUE(it->second.type == 'B' || it->second.type == 'D')
        << name << " is of type " << it->second.type;
    EXPECT_EQ(it->second.size, pointer_size.str()) << name;
  }
  for (const auto &[name, symbol] : symbols)
    if (name.rfind("ST_", 0) == 0 && listed.count(name) == 0)
      ADD_FAILURE() << name << " is exported but is no message key";
}

// The table functions, the choice and the remembered table keep their
// plain C names.
TEST(InstallerExports, CatalogFunctionsUnderTheirCNames) {
  const std::map<std::string, Symbol> symbols = exported_symbols();
  const std::map<std::string, char> expected = {{"set_lang_JPN", 'T'},
                                                {"set_lang_JPN_utf", 'T'},
                                                {"replace", 'T'},
                                                {"StrCaseStr", 'T'},
                                                {"call_func", 'B'}};
  for (const auto &[name, type] : expected) {
    auto it = symbols.find(name);
    ASSERT_NE(it, symbols.end()) << name << " is not exported";
    EXPECT_EQ(it->second.type, type) << name;
  }
}

}  // namespace
