// Helpers for the catalog tests: every key by name, snapshots of the
// catalog's state, and the conversions the checks need.
#ifndef TESTS_MESSAGES_CATALOG_H
#define TESTS_MESSAGES_CATALOG_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/recode.h"

struct KeyRef {
  const char *name;
  const char **key;
};

// Every key with its address, from the message list; the names themselves
// are held against a list written out in exports_test.cpp, and what the
// keys must hold is written in the tests.
inline constexpr KeyRef kKeys[] = {
#define MESSAGE(key, text) {#key, &key},
#include "messages/texts.def"
#undef MESSAGE
};

using Texts = std::map<std::string, std::string>;

// Every key's bytes; a null key is left out.
inline Texts Snapshot() {
  Texts texts;
  for (const KeyRef &k : kKeys)
    if (*k.key != nullptr) texts[k.name] = *k.key;
  return texts;
}

inline Texts TableTexts(void (*table)(void)) {
  table();
  return Snapshot();
}

// Puts the catalog back to its state at program start.
inline void ClearCatalog() {
  for (const KeyRef &k : kKeys) *k.key = nullptr;
  call_func = nullptr;
}

// Code points of a UTF-8 text; an empty result for a malformed one.
inline std::vector<char32_t> CodePoints(const std::string &utf8) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > utf8.size()) return {};
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int j = 1; j < len; ++j) {
      unsigned char d = static_cast<unsigned char>(utf8[i + j]);
      if ((d >> 6) != 2) return {};
      cp = (cp << 6) | (d & 0x3F);
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

#endif
