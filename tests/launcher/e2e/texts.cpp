/*
 * Supplies the exact bytes the tests expect from the launcher, in three tables and four printed
 * forms. The UTF-8 and English tables are literals, while the EUC-JP one is converted from the
 * UTF-8 one. Each table is built on first use and then shared by reference. The form functions
 * accept any table and add the line breaks, so tests can compare whole streams.
 */
#include "texts.h"

#include "tests/recode.h"

namespace e2e {

namespace {

std::string ToEucJp(const std::string &utf8) {
  std::string out;
  // A text that no output can match, so that every comparison fails.
  return Recode("EUC-JP", "UTF-8", utf8, out) ? out : "<no EUC-JP conversion>";
}

}  // namespace

const Texts &Utf8() {
  // Filled by position, so the order must follow the members of Texts. The two adjacent literals
  // without a comma form one text, please_wait.
  static const Texts t{
      "無効なオプションが使用されています。",
      "サポートされるオプション :",
      "Karvo Teskil を <DIR> ディレクトリ内にインストールします。",
      "このヘルプメッセージを表示します",
      "ファイルを展開しています。しばらくお待ちください。"
      "コンピュータの設定によっては、時間がかかる場合があります。",
      "十分なメモリを割り当てることができません。",
      "インストーラのコンテンツを展開するための一時ディレクトリを作成できませんでした。",
      "%s とみなして続行",
      "エラー : 現在のディレクトリを調べられません。",
      "インストールを終了しています...",
  };
  return t;
}

const Texts &EucJp() {
  static const Texts t = [] {
    const Texts &u = Utf8();
    return Texts{ToEucJp(u.invalid_option), ToEucJp(u.supported_option), ToEucJp(u.install_path),
                 ToEucJp(u.display_help),   ToEucJp(u.please_wait),      ToEucJp(u.no_memory),
                 ToEucJp(u.no_workspace),   ToEucJp(u.assume),           ToEucJp(u.no_cwd),
                 ToEucJp(u.ending)};
  }();
  return t;
}

const Texts &English() {
  static const Texts t{
      "An invalid option is being used.",
      "Supported options :",
      "Installs Karvo Teskil in the directory DIR.",
      "Displays this help message",
      "Extracting files. Please wait. Depending on the computer's configuration this may take "
      "some time.",
      "Unable to allocate enough memory.",
      "Failed to create the temporary directory for extracting the installer's contents.",
      "Continuing, taking it to be %s",
      "Error : unable to determine the current directory.",
      "Ending the installation...",
  };
  return t;
}

std::string UsageText(const Texts &t, bool invalid) {
  // With invalid set, the English text begins "\nAn invalid option is being used.\nSupported
  // options :\n".
  std::string s = invalid ? "\n" + t.invalid_option : "";
  s += "\n" + t.supported_option + "\n";
  s += "\t[--install_path=<DIR>]: " + t.install_path + "\n";
  s += "\t[-h | --help]: " + t.display_help + "\n\n";
  return s;
}

std::string PleaseWaitLine(const Texts &t) { return "\n" + t.please_wait + "\n\n"; }

// The text should come from the same table as t, which supplies only the ending.
std::string FailureMessage(const Texts &t, const std::string &text) {
  return text + " " + t.ending + "\n\n";
}

std::string StartDirWarning(const Texts &t, const std::string &parent) {
  std::string assume = t.assume;
  // Needs the "%s" to be present: without it find() returns npos and replace() throws.
  assume.replace(assume.find("%s"), 2, parent);
  return t.no_cwd + " " + assume + "\n\n";
}

}  // namespace e2e
