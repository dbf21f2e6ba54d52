// Build tool: reads the UTF-8 message list, the one list of the keys,
// converts every text to EUC-JP and writes the catalog source: the key
// definitions and both tables as ready-to-print literals.
//
//   gen_tables <texts.def> <output.cpp>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

struct Entry {
  std::string key;
  std::string utf8;
  std::string eucjp;
  int line;
};

static std::string s_list_path;

static bool fail(int line, std::string_view key, std::string_view what) {
  std::cerr << s_list_path << ':' << line << ": ";
  if (!key.empty()) std::cerr << key << ": ";
  std::cerr << what << '\n';
  return false;
}

static bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// ST_ followed by upper-case words and digits, as the exported names are.
static bool is_key_name(std::string_view name) {
  constexpr std::string_view kPrefix = "ST_";
  if (name.substr(0, kPrefix.size()) != kPrefix || name.size() == kPrefix.size()) return false;
  for (char c : name)
    if (c >= 'a' && c <= 'z') return false;
  return true;
}

// Reads the C string literal that starts at text[pos] (the opening quote);
// only \\ and \" are accepted as escapes.
static bool read_literal(std::string_view text, size_t &pos, std::string &out) {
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
static bool parse_line(std::string_view text, int line, Entry &entry) {
  constexpr std::string_view kOpen = "MESSAGE(";
  if (text.substr(0, kOpen.size()) != kOpen)
    return fail(line, "", "expected MESSAGE(key, \"text\")");
  size_t pos = kOpen.size();
  const size_t start = pos;
  while (pos < text.size() && is_name_char(text[pos])) ++pos;
  entry.key = std::string(text.substr(start, pos - start));
  entry.line = line;
  if (!is_key_name(entry.key))
    return fail(line, entry.key, "a key is ST_ followed by upper-case words");
  if (text.substr(pos, 2) != ", ") return fail(line, entry.key, "expected \", \" after the key");
  pos += 2;
  if (!read_literal(text, pos, entry.utf8))
    return fail(line, entry.key, "bad text literal (only \\\\ and \\\" are escapes)");
  if (text.substr(pos) != ")")
    return fail(line, entry.key, "expected \")\" at the end of the line");
  return true;
}

static bool read_list(const std::string &path, std::vector<Entry> &entries) {
  std::ifstream in(path);
  if (!in) return fail(0, "", "cannot be read");
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (text.empty() || text.rfind("//", 0) == 0) continue;
    Entry entry;
    if (!parse_line(text, line, entry)) return false;
    entries.push_back(entry);
  }
  return true;
}

static bool check_keys(const std::vector<Entry> &entries) {
  bool ok = true;
  std::set<std::string> seen;
  for (const Entry &e : entries)
    if (!seen.insert(e.key).second) ok = fail(e.line, e.key, "listed twice");
  return ok;
}

static bool convert(iconv_t cd, const std::string &from, std::string &to) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in = from;
  std::string out(from.size() * 2 + 16, '\0');
  char *in_next = in.data();
  size_t in_left = in.size();
  char *out_next = out.data();
  size_t out_left = out.size();
  // A count of irreversible conversions above 0 means a character was
  // replaced, which is a loss as well.
  const size_t replaced = iconv(cd, &in_next, &in_left, &out_next, &out_left);
  if (replaced != 0 || in_left != 0) return false;
  to.assign(out.data(), out.size() - out_left);
  return true;
}

// EUC-JP as the tables use it: ASCII, or a two-byte JIS X 0208 code.
static bool is_plain_euc_jp(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) continue;
    if (c < 0xA1 || c > 0xFE || i + 1 >= s.size()) return false;
    const unsigned char d = static_cast<unsigned char>(s[++i]);
    if (d < 0xA1 || d > 0xFE) return false;
  }
  return true;
}

static bool has_control_char(std::string_view s) {
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

static bool convert_entry(iconv_t to_euc, iconv_t to_utf, Entry &e) {
  if (e.utf8.empty()) return fail(e.line, e.key, "empty text");
  if (has_control_char(e.utf8)) return fail(e.line, e.key, "control character in the text");
  if (!convert(to_euc, e.utf8, e.eucjp))
    return fail(e.line, e.key, "not valid UTF-8 or not representable in EUC-JP");
  if (!is_plain_euc_jp(e.eucjp))
    return fail(e.line, e.key, "needs EUC-JP codes outside ASCII and JIS X 0208");
  // Some characters map to EUC-JP one way only; the text must come back unchanged.
  std::string back;
  if (!convert(to_utf, e.eucjp, back) || back != e.utf8)
    return fail(e.line, e.key, "does not convert back to the same UTF-8");
  return true;
}

static bool convert_all(std::vector<Entry> &entries) {
  // iconv_open fails with (iconv_t)-1, a pointer only reinterpret_cast can form.
  const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);
  iconv_t to_euc = iconv_open("EUC-JP", "UTF-8");
  iconv_t to_utf = iconv_open("UTF-8", "EUC-JP");
  if (to_euc == kNoConversion || to_utf == kNoConversion) {
    std::cerr << "gen_tables: iconv has no UTF-8 to EUC-JP conversion\n";
    return false;
  }
  bool ok = true;
  for (Entry &e : entries) ok = convert_entry(to_euc, to_utf, e) && ok;
  iconv_close(to_euc);
  iconv_close(to_utf);
  return ok;
}

static bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

static std::string to_literal(std::string_view s) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  bool after_hex = false;
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
      after_hex = true;
      continue;
    }
    // A hex escape would swallow a following hex digit: close the literal.
    if (after_hex && is_hex_digit(c)) out += "\" \"";
    after_hex = false;
    if (c == '"' || c == '\\' || c == '?') out += '\\';
    out += c;
  }
  return out + "\"";
}

static std::string render(const std::vector<Entry> &entries) {
  std::ostringstream out;
  out << "// Generated by gen_tables from messages/texts.def. Do not edit.\n"
         "#include \"messages/messages.h\"\n\nextern \"C\" {\n\n";
  for (const Entry &e : entries) out << "const char *" << e.key << ";\n";
  out << "\nvoid set_lang_JPN(void) {\n";
  for (const Entry &e : entries) out << "  " << e.key << " = " << to_literal(e.eucjp) << ";\n";
  out << "}\n\nvoid set_lang_JPN_utf(void) {\n";
  for (const Entry &e : entries) out << "  " << e.key << " = " << to_literal(e.utf8) << ";\n";
  out << "}\n\n}  // extern \"C\"\n";
  return out.str();
}

// Written beside the target and renamed, so a failed run leaves no half file.
static bool write_file(const std::string &path, const std::string &text) {
  const std::string tmp = path + ".tmp";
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

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_tables <texts.def> <output.cpp>\n";
    return 2;
  }
  s_list_path = argv[1];
  std::vector<Entry> entries;
  if (!read_list(argv[1], entries)) return 1;
  if (!check_keys(entries)) return 1;
  if (!convert_all(entries)) return 1;
  return write_file(argv[2], render(entries)) ? 0 : 1;
}
