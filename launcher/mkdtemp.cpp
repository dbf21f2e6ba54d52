// The launcher's own mkdtemp, which replaces the C library's in this
// executable: one name drawn from kNameAlphabet, one attempt.
//
// The C library's declaration is kept out under another name: it promises a
// non-null argument, which would let the compiler drop the null check.
#define mkdtemp libc_mkdtemp_declaration
#include <stdlib.h>
#undef mkdtemp

#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "launcher/launcher.h"

extern "C" {

// clang-format off
const char kNameAlphabet[62] = {
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
    'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};
// clang-format on

char *mkdtemp(char *path);

char *mkdtemp(char *path) {
  static const char kPlaceholder[] = "XXXXXX";
  const size_t kNameLength = sizeof kPlaceholder - 1;
  if (path == nullptr) return nullptr;
  const size_t length = strlen(path);
  if (length <= kNameLength) return nullptr;
  char *name = path + length - kNameLength;
  if (memcmp(name, kPlaceholder, kNameLength) != 0) return nullptr;

  srand(static_cast<uint32_t>(getpid()) ^ static_cast<uint32_t>(time(nullptr)));
  for (size_t i = 0; i < kNameLength; ++i) name[i] = kNameAlphabet[rand() % 62];
  return mkdir(path, 0700) == 0 ? path : nullptr;
}

}  // extern "C"
