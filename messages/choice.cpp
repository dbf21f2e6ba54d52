// Choice of message table from LANG.
#include <cctype>
#include <cstdlib>

#include "messages/messages.h"

// The locale is never set, so toupper folds only a-z; it needs the byte
// as an unsigned value.
static int fold(char c) { return toupper(static_cast<unsigned char>(c)); }

extern "C" {

void (*call_func)(void);

// Also 1 when `s` runs out while `find` still matches: a value ending in
// "u" or "ut" counts as holding "utf".
int StrCaseStr(const char *s, const char *find) {
  if (s == nullptr || find == nullptr) return 0;
  for (; *s != '\0'; ++s) {
    if (fold(*s) != fold(*find)) continue;
    const char *p = s;
    const char *q = find;
    for (;;) {
      if (*q == '\0') return 1;
      if (fold(*p) != fold(*q)) break;
      if (*++p == '\0') return 1;
      ++q;
    }
  }
  return 0;
}

void replace(void) {
  const char *lang = getenv("LANG");
  if (lang != nullptr) call_func = StrCaseStr(lang, "utf") ? set_lang_JPN_utf : set_lang_JPN;
  if (call_func != nullptr) call_func();
}

}  // extern "C"
