// The launcher's ten texts as a user must see them, and the forms in which
// it prints them. UTF-8 here; EucJp() gives the EUC-JP bytes.
#ifndef TESTS_LAUNCHER_E2E_TEXTS_H
#define TESTS_LAUNCHER_E2E_TEXTS_H

#include <string>

namespace e2e {

struct Texts {
  std::string invalid_option;
  std::string supported_option;
  std::string install_path;
  std::string display_help;
  std::string please_wait;
  std::string no_memory;
  std::string no_workspace;
  std::string assume;  // holds one %s
  std::string no_cwd;
  std::string ending;
};

const Texts &Utf8();
const Texts &EucJp();
const Texts &English();

std::string UsageText(const Texts &t, bool invalid);
std::string PleaseWaitLine(const Texts &t);
std::string FailureMessage(const Texts &t, const std::string &text);
std::string StartDirWarning(const Texts &t, const std::string &parent);

}  // namespace e2e

#endif
