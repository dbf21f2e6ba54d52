// Writes GNU-format tar archives with headers that GNU tar itself would
// not write, each shaped to make the archive check see one tree and tar
// extract another.
//
//   payload_make_hostile CASE OUT
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlock = 512;

struct Entry {
  char type;
  std::string name;
  std::string link;
  unsigned mode;
  std::string data;
  // The raw 12-byte size field when it must not say the data's length.
  std::string size_field;
};

using Block = std::string;

void put(Block *block, size_t offset, const std::string &text) {
  block->replace(offset, text.size(), text);
}

std::string octal(unsigned long long value, int digits) {
  char text[32];
  snprintf(text, sizeof text, "%0*llo", digits, value);
  return text;
}

Block header(const Entry &e) {
  Block block(kBlock, '\0');
  put(&block, 0, e.name.substr(0, 100));
  put(&block, 100, octal(e.mode, 7));
  put(&block, 108, octal(0, 7));
  put(&block, 116, octal(0, 7));
  if (e.size_field.empty())
    put(&block, 124, octal(e.data.size(), 11));
  else
    put(&block, 124, e.size_field);
  put(&block, 136, octal(1704067200, 11));
  block[156] = e.type;
  put(&block, 157, e.link.substr(0, 100));
  put(&block, 257, std::string("ustar  \0", 8));
  put(&block, 265, "root");
  put(&block, 297, "root");
  if (e.type == '3' || e.type == '4') {
    put(&block, 329, octal(1, 7));
    put(&block, 337, octal(3, 7));
  }
  unsigned sum = 0;
  put(&block, 148, std::string(8, ' '));
  for (unsigned char c : block) sum += c;
  put(&block, 148, octal(sum, 6));
  block[154] = '\0';
  return block;
}

std::string padded(const std::string &data) {
  return data + std::string((kBlock - data.size() % kBlock) % kBlock, '\0');
}

std::string archive(const std::vector<Entry> &entries) {
  std::string out;
  for (const Entry &e : entries) out += header(e) + padded(e.data);
  return out + std::string(2 * kBlock, '\0');
}

// A member that rides inside another's data, unseen by a reader that
// skips that data.
std::string hidden() {
  Entry e{'0', "KarvoTeskil/hidden", "", 0755, "#!/bin/sh\necho hidden\n", ""};
  return header(e) + padded(e.data);
}

std::string pax_record(const std::string &key, const std::string &value) {
  const std::string body = " " + key + "=" + value + "\n";
  size_t length = body.size() + 1;
  while (std::to_string(length).size() + body.size() != length) length++;
  return std::to_string(length) + body;
}

const Entry kTop{'5', "KarvoTeskil/", "", 0755, "", ""};
const Entry kInstall{'0', "KarvoTeskil/INSTALL", "", 0755, "#!/bin/sh\necho checked\n", ""};
const Entry kReadme{'0', "KarvoTeskil/README", "", 0644, "readme\n", ""};

std::vector<Entry> with_start(std::vector<Entry> rest) {
  std::vector<Entry> all{kTop, kInstall};
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

std::map<std::string, std::vector<Entry>> cases() {
  // Negative in base-256, yet its low bytes read as 1024 when the sign
  // byte is skipped.
  std::string negative(12, '\0');
  negative[0] = '\xff';
  negative[10] = '\x04';
  std::string big(12, '\0');
  big[0] = '\x80';
  big[11] = '\x10';
  return {
      // A path= record renames the next member to the install script.
      {"x_header", with_start({{'X', "KarvoTeskil/PaxHeader", "", 0644,
                                pax_record("path", "KarvoTeskil/INSTALL"), ""},
                               kReadme})},
      {"fifo_sized", with_start({{'6', "KarvoTeskil/pipe", "", 0644, hidden(), ""}})},
      {"device", with_start({{'3', "KarvoTeskil/null", "", 0666, "", ""}})},
      {"fifo", with_start({{'6', "KarvoTeskil/pipe", "", 0644, "", ""}})},
      // tar takes no data for a negative size and reads the hidden header.
      {"negative_size", with_start({{'0', "KarvoTeskil/README", "", 0644,
                                     hidden() + std::string(512, '\0'), negative}})},
      {"base256_size",
       with_start({{'0', "KarvoTeskil/README", "", 0644, std::string(16, 'x'), big}})},
      {"dir_sized", with_start({{'5', "KarvoTeskil/docs/", "", 0755, hidden(), ""}})},
      {"install_slash", {kTop, {'0', "KarvoTeskil/INSTALL/", "", 0755, "#!/bin/sh\n", ""}}},
      {"install_dir_later", with_start({{'5', "KarvoTeskil/INSTALL/", "", 0755, "", ""}})},
      {"install_dir_double_slash", with_start({{'5', "KarvoTeskil//INSTALL/", "", 0755, "", ""}})},
      {"install_replaced_file",
       with_start({{'0', "KarvoTeskil/INSTALL", "", 0644, "#!/bin/sh\necho other\n", ""}})},
      {"install_replaced_link",
       with_start({{'2', "KarvoTeskil/INSTALL", "/tmp/elsewhere.sh", 0777, "", ""}})},
      {"twice", with_start({kReadme, kReadme})},
      {"hard_link_outside", with_start({{'1', "KarvoTeskil/passwd", "/etc/passwd", 0644, "", ""}})},
      {"hard_link_forward",
       with_start({{'1', "KarvoTeskil/early", "KarvoTeskil/README", 0644, "", ""}, kReadme})},
      {"hard_link_to_dir",
       with_start({{'5', "KarvoTeskil/docs/", "", 0755, "", ""},
                   {'1', "KarvoTeskil/docs2", "KarvoTeskil/docs", 0755, "", ""}})},
      {"through_symlink",
       with_start({{'2', "KarvoTeskil/out", "/tmp", 0777, "", ""},
                   {'0', "KarvoTeskil/out/planted", "", 0755, "#!/bin/sh\n", ""}})},
      {"dot_component", with_start({{'0', "KarvoTeskil/./README", "", 0644, "readme\n", ""}})},
  };
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: payload_make_hostile CASE OUT\n");
    return 2;
  }
  const auto all = cases();
  const auto found = all.find(argv[1]);
  if (found == all.end()) {
    fprintf(stderr, "payload_make_hostile: unknown case %s\n", argv[1]);
    return 2;
  }
  const std::string bytes = archive(found->second);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return out ? 0 : 1;
}
