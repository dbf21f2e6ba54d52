// Message catalog: the message keys, the two tables that fill them, and the
// choice of table from LANG. The whole interface of messages/.
#ifndef MESSAGES_MESSAGES_H
#define MESSAGES_MESSAGES_H

extern "C" {

// Each key points at the current text of one message; null until a table
// has been applied. Texts are constant and owned by the catalog. The keys
// are declared from the same list that gives their texts, so that a key
// exists in one place.
#define MESSAGE(key, text) extern const char *key;
#include "messages/texts.def"
#undef MESSAGE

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
