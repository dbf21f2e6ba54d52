// Option check and usage text.
#include <stdio.h>
#include <string.h>

#include "launcher/launcher.h"
#include "messages/messages.h"

extern "C" {

const char *const kOptionNames[3] = {"-h", "--help", "--install_path="};

void ShowUsage(int invalid) {
  if (invalid != 0) printf("\n%s", MSG(ST_ERR_INVALID_OPTION));
  printf("\n%s\n", MSG(ST_INFO_SUPPORTED_OPTION));
  printf("\t[%s<DIR>]: %s\n", kOptionNames[2], MSG(ST_INFO_INSTALL_PATH));
  printf("\t[%s | %s]: %s\n\n", kOptionNames[0], kOptionNames[1], MSG(ST_INFO_DISPLAY_HELP));
}

}  // extern "C"

static bool is_help(const char *arg) {
  return strcmp(arg, kOptionNames[0]) == 0 || strcmp(arg, kOptionNames[1]) == 0;
}

// The prefix alone is not accepted: a directory must follow it.
static bool is_install_path(const char *arg) {
  const size_t n = strlen(kOptionNames[2]);
  return strlen(arg) > n && strncmp(arg, kOptionNames[2], n) == 0;
}

int check_options(int argc, char **argv) {
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    if (is_help(argv[i])) {
      ShowUsage(0);
      return 0;
    }
    if (!is_install_path(argv[i])) {
      ShowUsage(1);
      return 1;
    }
  }
  return kOptionsAccepted;
}
