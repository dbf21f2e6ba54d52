// Message catalog: the message keys, the two tables that fill them, and the
// choice of table from LANG. The whole interface of messages/.
#ifndef MESSAGES_MESSAGES_H
#define MESSAGES_MESSAGES_H

extern "C" {

// Each key points at the current text of one message; null until a table
// has been applied. Texts are constant and owned by the catalog.
extern const char *ST_LZMA_INFO01;
extern const char *ST_LZMA_ERR01;
extern const char *ST_LZMA_ERR02;
extern const char *ST_LZMA_WARN01;
extern const char *ST_ERR_INVALID_OPTION;
extern const char *ST_INFO_SUPPORTED_OPTION;
extern const char *ST_INFO_INSTALL_PATH;
extern const char *ST_INFO_DISPLAY_HELP;
extern const char *ST_ER_KT01;
extern const char *ST_ER_KT02;
extern const char *ST_ER_KT03;
extern const char *ST_ER_KT04;
extern const char *ST_ER_KT05;
extern const char *ST_INFO_KT01;
extern const char *ST_INFO_KT03;
extern const char *ST_INFO_KT04;
extern const char *ST_WEL_ALK;
extern const char *ST_INFO_ALK01;
extern const char *ST_INFO_ALK03;
extern const char *ST_INFO_ALK04;
extern const char *ST_INFO_ALK05;
extern const char *ST_INFO_ALK06;
extern const char *ST_INFO_ALK07;
extern const char *ST_INFO_ALK08;
extern const char *ST_INFO_ALK09;
extern const char *ST_INFO_ALK_CMPLT;
extern const char *ST_IF_ALK07;
extern const char *ST_ER_ALK01;
extern const char *ST_ER_ALK02;
extern const char *ST_ER_ALK04;
extern const char *ST_ER_ALK05;
extern const char *ST_ER_ALK06;
extern const char *ST_WEL_CLK;
extern const char *ST_INFO_CLK04;
extern const char *ST_INFO_CLK05;
extern const char *ST_WEL_HLK;
extern const char *ST_INFO_HLK04;
extern const char *ST_INFO_HLK05;
extern const char *ST_WEL_XLK;
extern const char *ST_INFO_XLK04;
extern const char *ST_INFO_XLK05;
extern const char *ST_INFO_DEF_CONFIG1;
extern const char *ST_INFO_DEF_CONFIG2;
extern const char *ST_INSTALL_OPT01;
extern const char *ST_INSTALL_OPT02;
extern const char *ST_INSTALL_OPT03;
extern const char *ST_INSTALL_OPT04;
extern const char *ST_INSTALL_OPT05;
extern const char *ST_INSTALL_OPT06;
extern const char *ST_INSTALL_OPT07;
extern const char *ST_INSTALL_OPT08;
extern const char *ST_INSTALL_OPT09;
extern const char *ST_INSTALL_OPT10;
extern const char *ST_ER_DIR;
extern const char *ST_ER_EXIT;
extern const char *ST_ER_INSTALLING01;
extern const char *ST_ER_INSTALLING02;
extern const char *ST_ER_INVALID_RESP1;
extern const char *ST_ER_INVALID_RESP2;
extern const char *ST_ER_INVALID_RESP3;
extern const char *ST_ER_LIC_NOT_ACCP;
extern const char *ST_ER_NO_CONFIG;
extern const char *ST_ER_NO_LIBCURL01;
extern const char *ST_ER_NO_LIBCURL02;
extern const char *ST_ER_NO_LIBCURL03;
extern const char *ST_ER_NO_LIC_FILE;
extern const char *ST_ER_SAME_FILE_NAME_AS_DIR;
extern const char *ST_ER_SUDO;
extern const char *ST_ER_WRITE;
extern const char *ST_WARN_LD_LIB01;
extern const char *ST_WARN_LD_LIB02;
extern const char *ST_WARN_LD_LIB03;
extern const char *ST_WARN_LD_LIB04;
extern const char *ST_WARN_LD_LIB05;
extern const char *ST_WARN_NO_CONFIG;
extern const char *ST_WARN_NO_LIBSSL01;
extern const char *ST_WARN_NO_LIBSSL02;
extern const char *ST_WARN_NO_MOZILLA_PATH;
extern const char *ST_IBP_INFO_01;
extern const char *ST_IBP_INFO_02;
extern const char *ST_IBP_INFO_03;
extern const char *ST_IBP_INFO_04;
extern const char *ST_IBP_INFO_05;
extern const char *ST_IBP_INFO_06;
extern const char *ST_IBP_INFO_07;
extern const char *ST_IBP_INFO_08;
extern const char *ST_IBP_INFO_09;
extern const char *ST_IBP_INFO_10;
extern const char *ST_IBP_INFO_11;
extern const char *ST_IBP_INFO_12;
extern const char *ST_IBP_INFO_13;
extern const char *ST_IBP_INFO_14;
extern const char *ST_IBP_INFO_15;
extern const char *ST_IBP_INFO_16;
extern const char *ST_IBP_INFO_17;
extern const char *ST_IBP_INFO_18;
extern const char *ST_IBP_INFO_19;
extern const char *ST_IBP_INFO_20;
extern const char *ST_IBP_INFO_21;
extern const char *ST_IBP_INFO_23;
extern const char *ST_IBP_INFO_24;
extern const char *ST_IBP_INFO_25;
extern const char *ST_IBP_INFO_26;
extern const char *ST_IBP_INFO_27;
extern const char *ST_IBP_INFO_28;
extern const char *ST_IBP_ERR_01;
extern const char *ST_IBP_ERR_02;
extern const char *ST_IBP_ERR_03;
extern const char *ST_IBP_ERR_04;
extern const char *ST_IBP_ERR_05;
extern const char *ST_IBP_ERR_06;
extern const char *ST_IBP_ERR_07;
extern const char *ST_IBP_ERR_08;
extern const char *ST_IBP_ERR_09;
extern const char *ST_IBP_ERR_10;
extern const char *ST_IBP_ERR_11;
extern const char *ST_IBP_MISC_03;
extern const char *ST_IBP_MISC_04;
extern const char *ST_IBP_MISC_05;
extern const char *ST_IBP_MISC_06;
extern const char *ST_ICE_INFO_01;
extern const char *ST_ICE_INFO_02;
extern const char *ST_ICE_INFO_03;
extern const char *ST_ICE_INFO_04;
extern const char *ST_ICE_INFO_05;
extern const char *ST_ICE_INFO_06;
extern const char *ST_ICE_INFO_07;
extern const char *ST_ICE_INFO_08;
extern const char *ST_ICE_INFO_09;
extern const char *ST_SEP_INFO_01;
extern const char *ST_SEP_INFO_02;
extern const char *ST_SEP_INFO_03;
extern const char *ST_SEP_INFO_04;
extern const char *ST_SEP_INFO_05;
extern const char *ST_SEP_INFO_06;
extern const char *ST_SEP_INFO_07;
extern const char *ST_SEP_INFO_08;
extern const char *ST_SEP_INFO_09;
extern const char *ST_SEP_INFO_10;
extern const char *ST_IOP_ERR_01;
extern const char *ST_IOP_ERR_02;
extern const char *ST_IOP_ERR_03;
extern const char *ST_IOP_ERR_04;
extern const char *ST_IOP_INFO_01;
extern const char *ST_IOP_INFO_02;
extern const char *ST_IKP_ERR_01;
extern const char *ST_IKP_INFO_01;
extern const char *ST_IFE_ERR_01;
extern const char *ST_IFE_INFO_01;
extern const char *ST_IFE_INFO_02;
extern const char *ST_IBX_INFO_01;
extern const char *ST_MIME_INFO_01;
extern const char *ST_QUE_CONFIG;
extern const char *ST_QUE_CONT;
extern const char *ST_QUES_CREAT_DIR;
extern const char *ST_QUES_MOZILLA_INSTALL_DIR;
extern const char *ST_QUES_SKIP_MOZILLA_PATH;
extern const char *ST_COMMENT_RPM;
extern const char *ST_DESCRIPTION_RPM;
extern const char *ST_SUMMARY_RPM;
extern const char *ST_TESKIL_RPM_NAME;
extern const char *ST_TESKIL_DEBIAN_NAME;
extern const char *ST_TESKIL_PKG_NAME;
extern const char *ST_DOVRAK_RPM_NAME;
extern const char *ST_RPM_CAN_NOT_DEL;
extern const char *ST_STATEMENT_ACCEPT_DECLINE;
extern const char *ST_RESTATEMENT_ACCEPT_DECLINE;
extern const char *ST_TO_ACCEPT;
extern const char *ST_TO_DECLINE;
extern const char *ST_REQ0101;
extern const char *ST_SETTING_UP_BROWSER_PLUGIN;
extern const char *ST_SETTING_UP_ICONS;
extern const char *ST_SETTING_UP_LIBS;
extern const char *ST_PLAT_DEP_FILES;
extern const char *ST_PLAT_INDEP_FILES;
extern const char *ST_ACCEPT;
extern const char *ST_ACCEPT_CAPS;
extern const char *ST_DECLINE;
extern const char *ST_DECLINE_CAPS;
extern const char *ST_YES;
extern const char *ST_NO;
extern const char *ST_SMALL_Y;
extern const char *ST_SMALL_N;
extern const char *ST_CAPS_Y;
extern const char *ST_CAPS_N;
extern const char *ST_FOR;
extern const char *ST_OR;
extern const char *ST_THE_FILE;
extern const char *ST_VERSION;
extern const char *ST_DONE_WORD;
extern const char *ST_COMMENT_WORD;
extern const char *ST_DESCRIPTION_WORD;
extern const char *ST_LANG;
extern const char *ST_LANG_SMALL;
extern const char *ST_DIR_INFO01;
extern const char *ST_FREE_SPACE_INFO01;
extern const char *ST_PREV_INSTALL_HEAD01;
extern const char *ST_RES_INST_DIR;
extern const char *ST_UNINSTALL_SUCCESS;

// The tables: each assigns all the keys, EUC-JP or UTF-8 texts.
void set_lang_JPN(void);
void set_lang_JPN_utf(void);

// The table chosen by the last replace() that found LANG set.
extern void (*call_func)(void);

// Applies the table that LANG asks for; with LANG unset, the remembered one.
void replace(void);

// 1 when `find` occurs in `s`, ASCII case folded, or `s` ends in a leading
// part of `find`; 0 otherwise and for null or empty strings.
int StrCaseStr(const char *s, const char *find);

}  // extern "C"

// English meanings of the keys the launcher prints, used while no table
// has been applied.
namespace english {
extern const char *const ST_ERR_INVALID_OPTION;
extern const char *const ST_INFO_SUPPORTED_OPTION;
extern const char *const ST_INFO_INSTALL_PATH;
extern const char *const ST_INFO_DISPLAY_HELP;
extern const char *const ST_LZMA_INFO01;
extern const char *const ST_LZMA_ERR01;
extern const char *const ST_LZMA_ERR02;
extern const char *const ST_LZMA_WARN01;
extern const char *const ST_ER_KT01;
extern const char *const ST_ER_EXIT;
}  // namespace english

// The text to print for a key: never null. Only keys with an English
// meaning above can be printed this way, so a new print site without one
// fails to compile instead of printing "(null)".
#define MSG(key) ((key) != nullptr ? (key) : english::key)

#endif
