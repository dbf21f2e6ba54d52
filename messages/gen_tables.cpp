// Build tool: reads the UTF-8 message list, checks its keys against the
// declarations in messages.h, converts every text to EUC-JP and writes the
// catalog source: the key definitions and both tables as ready-to-print
// literals.
//
//   gen_tables <texts.def> <messages.h> <output.cpp>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Entry {
  std::string key;
  std::string utf8;
  std::string eucjp;
  int line;
};

std::string g_listPath;

bool Fail(int line, std::string_view key, std::string_view what) {
  std::cerr << g_listPath << ':' << line << ": ";
  if (!key.empty()) std::cerr << key << ": ";
  std::cerr << what << '\n';
  return false;
}

bool IsKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reads the C string literal that starts at text[pos] (the opening quote);
// only \\ and \" are accepted as escapes.
bool ReadLiteral(std::string_view text, size_t &pos, std::string &out) {
  if (pos >= text.size() || text[pos] != '"') return false;
  for (++pos; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\') {
      if (++pos >= text.size()) return false;
      c = text[pos];
      if (c != '\\' && c != '"') return false;
    }
    out += c;
  }
  return false;
}

// One line of the form MESSAGE(KEY, "text").
bool ParseLine(std::string_view text, int line, Entry &entry) {
  constexpr std::string_view kOpen = "MESSAGE(";
  if (text.substr(0, kOpen.size()) != kOpen)
    return Fail(line, "", "expected MESSAGE(key, \"text\")");
  size_t pos = kOpen.size();
  size_t start = pos;
  while (pos < text.size() && IsKeyChar(text[pos])) ++pos;
  entry.key = std::string(text.substr(start, pos - start));
  entry.line = line;
  if (entry.key.rfind("ST_", 0) != 0)
    return Fail(line, "", "a key is ST_ followed by upper-case words");
  if (text.substr(pos, 2) != ", ") return Fail(line, entry.key, "expected \", \" after the key");
  pos += 2;
  if (!ReadLiteral(text, pos, entry.utf8))
    return Fail(line, entry.key, "bad text literal (only \\\\ and \\\" are escapes)");
  if (text.substr(pos) != ")") return Fail(line, entry.key, "expected \")\" at the end of the line");
  return true;
}

bool ReadList(const std::string &path, std::vector<Entry> &entries) {
  std::ifstream in(path);
  if (!in) return Fail(0, "", "cannot be read");
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (text.empty() || text.rfind("//", 0) == 0) continue;
    Entry entry;
    if (!ParseLine(text, line, entry)) return false;
    entries.push_back(entry);
  }
  return true;
}

// The keys that messages.h declares, in the form `extern const char *ST_X;`.
bool ReadDeclaredKeys(const std::string &path, std::set<std::string> &keys) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << path << ": cannot be read\n";
    return false;
  }
  constexpr std::string_view kDecl = "extern const char *ST_";
  std::string text;
  while (std::getline(in, text)) {
    if (text.rfind(kDecl, 0) != 0) continue;
    size_t end = text.find(';');
    keys.insert(text.substr(kDecl.size() - 3, end - (kDecl.size() - 3)));
  }
  return true;
}

bool CheckKeys(const std::vector<Entry> &entries, std::set<std::string> declared) {
  bool ok = true;
  std::set<std::string> seen;
  for (const Entry &e : entries) {
    if (!seen.insert(e.key).second) ok = Fail(e.line, e.key, "listed twice");
    else if (declared.erase(e.key) == 0) ok = Fail(e.line, e.key, "not declared in messages.h");
  }
  for (const std::string &key : declared) ok = Fail(0, key, "declared in messages.h but has no text");
  return ok;
}

bool Convert(iconv_t cd, const std::string &from, std::string &to) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in = from;
  std::string out(from.size() * 2 + 16, '\0');
  char *inp = in.data();
  size_t inleft = in.size();
  char *outp = out.data();
  size_t outleft = out.size();
  // A count of irreversible conversions above 0 means a character was
  // replaced, which is a loss as well.
  size_t n = iconv(cd, &inp, &inleft, &outp, &outleft);
  if (n != 0 || inleft != 0) return false;
  to.assign(out.data(), out.size() - outleft);
  return true;
}

// EUC-JP as the tables use it: ASCII, or a two-byte JIS X 0208 code.
bool IsPlainEucJp(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) continue;
    if (c < 0xA1 || c > 0xFE || i + 1 >= s.size()) return false;
    unsigned char d = static_cast<unsigned char>(s[++i]);
    if (d < 0xA1 || d > 0xFE) return false;
  }
  return true;
}

bool HasControlChar(std::string_view s) {
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

bool ConvertAll(std::vector<Entry> &entries) {
  iconv_t toEuc = iconv_open("EUC-JP", "UTF-8");
  iconv_t toUtf = iconv_open("UTF-8", "EUC-JP");
  if (toEuc == reinterpret_cast<iconv_t>(-1) || toUtf == reinterpret_cast<iconv_t>(-1)) {
    std::cerr << "gen_tables: iconv has no UTF-8 to EUC-JP conversion\n";
    return false;
  }
  bool ok = true;
  for (Entry &e : entries) {
    std::string back;
    if (e.utf8.empty()) ok = Fail(e.line, e.key, "empty text");
    else if (HasControlChar(e.utf8)) ok = Fail(e.line, e.key, "control character in the text");
    else if (!Convert(toEuc, e.utf8, e.eucjp)) ok = Fail(e.line, e.key, "not valid UTF-8 or not representable in EUC-JP");
    else if (!IsPlainEucJp(e.eucjp)) ok = Fail(e.line, e.key, "needs EUC-JP codes outside ASCII and JIS X 0208");
    // Some characters map to EUC-JP one way only; the text must come back unchanged.
    else if (!Convert(toUtf, e.eucjp, back) || back != e.utf8) ok = Fail(e.line, e.key, "does not convert back to the same UTF-8");
  }
  iconv_close(toEuc);
  iconv_close(toUtf);
  return ok;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string Literal(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  bool afterHex = false;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
      afterHex = true;
      continue;
    }
    // A hex escape would swallow a following hex digit: close the literal.
    if (afterHex && IsHexDigit(c)) out += "\" \"";
    afterHex = false;
    if (c == '"' || c == '\\' || c == '?') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Render(const std::vector<Entry> &entries) {
  std::ostringstream out;
  out << "// Generated by gen_tables from messages/texts.def. Do not edit.\n"
         "#include \"messages/messages.h\"\n\nextern \"C\" {\n\n";
  for (const Entry &e : entries) out << "const char *" << e.key << ";\n";
  out << "\nvoid set_lang_JPN(void) {\n";
  for (const Entry &e : entries) out << "  " << e.key << " = " << Literal(e.eucjp) << ";\n";
  out << "}\n\nvoid set_lang_JPN_utf(void) {\n";
  for (const Entry &e : entries) out << "  " << e.key << " = " << Literal(e.utf8) << ";\n";
  out << "}\n\n}  // extern \"C\"\n";
  return out.str();
}

// Written beside the target and renamed, so a failed run leaves no half file.
bool Write(const std::string &path, const std::string &text) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::cerr << tmp << ": cannot be written\n";
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::cerr << path << ": cannot be replaced\n";
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::cerr << "usage: gen_tables <texts.def> <messages.h> <output.cpp>\n";
    return 2;
  }
  g_listPath = argv[1];
  std::vector<Entry> entries;
  std::set<std::string> declared;
  if (!ReadList(argv[1], entries)) return 1;
  if (!ReadDeclaredKeys(argv[2], declared)) return 1;
  if (!CheckKeys(entries, declared)) return 1;
  if (!ConvertAll(entries)) return 1;
  return Write(argv[3], Render(entries)) ? 0 : 1;
}
