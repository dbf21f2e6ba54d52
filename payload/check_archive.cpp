// Build-time check of the product archive, and of the container's length,
// before either is embedded. Exits 1 with the fault named on stderr.
//
//   check_archive tar <archive> [<tar program>]
//   check_archive container <container>
//
// The archive is read strictly, then held against GNU tar's own listing of
// it, so that what is checked is what the launcher's tar extracts.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kNameWidth = 100;
constexpr std::string_view kTop = "KarvoTeskil";
constexpr std::string_view kInstall = "KarvoTeskil/INSTALL";
constexpr std::string_view kGnuMagic{"ustar  \0", 8};
// The decoder takes the span's length as a signed 32-bit count.
constexpr uint64_t kContainerLimit = uint64_t{1} << 31;

constexpr char kRegular = '0';
constexpr char kHardLink = '1';
constexpr char kSymlink = '2';
constexpr char kDirectory = '5';

struct Member {
  char type;
  std::string name;  // as stored, a directory's trailing slash included
  std::string link;  // the target of a link
  uint32_t mode;
  uint64_t size;
};

struct NumberField {
  size_t offset;
  size_t width;
  const char *what;
};

// Only the numbers that shape the extracted tree are read; owner, group
// and time are left to tar (large owner numbers are written in base-256).
constexpr NumberField kModeField{100, 8, "mode"};
constexpr NumberField kSizeField{124, 12, "size"};
constexpr NumberField kChecksumField{148, 8, "checksum"};

const char *g_path = "";

int fail(const std::string &fault) {
  fprintf(stderr, "check_archive: %s: %s\n", g_path, fault.c_str());
  return 1;
}

// The bytes as GNU tar's escape quoting shows them in the C locale, so
// that names read here compare with its listing and print safely.
std::string escaped(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    const char *letter = nullptr;
    switch (c) {
      case '\a': letter = "\\a"; break;
      case '\b': letter = "\\b"; break;
      case '\f': letter = "\\f"; break;
      case '\n': letter = "\\n"; break;
      case '\r': letter = "\\r"; break;
      case '\t': letter = "\\t"; break;
      case '\v': letter = "\\v"; break;
      case '\\': letter = "\\\\"; break;
    }
    if (letter != nullptr) {
      out += letter;
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char code[8];
      snprintf(code, sizeof code, "\\%03o", static_cast<unsigned>(c));
      out += code;
    }
  }
  return out;
}

std::string quoted(std::string_view name) { return "'" + escaped(name) + "'"; }

std::string member_named(std::string_view name) { return "member " + quoted(name); }

std::string at_offset(uint64_t offset) { return "header at offset " + std::to_string(offset); }

bool is_zero(const unsigned char *block) {
  for (size_t i = 0; i < kBlock; i++)
    if (block[i] != 0) return false;
  return true;
}

std::string_view field_text(const unsigned char *block, size_t offset, size_t width) {
  const char *start = reinterpret_cast<const char *>(block) + offset;
  return std::string_view(start, strnlen(start, width));
}

bool is_base256(const unsigned char *block, const NumberField &field) {
  return (block[field.offset] & 0x80) != 0;
}

// Octal digits, space or NUL terminated. Base-256 is never accepted: no
// member of a payload under 2 GiB needs one, and it can carry negatives.
bool parse_octal(const unsigned char *block, const NumberField &field, uint64_t *value) {
  const unsigned char *digits = block + field.offset;
  uint64_t v = 0;
  size_t i = 0;
  while (i < field.width && digits[i] == ' ') i++;
  size_t count = 0;
  for (; i < field.width && digits[i] >= '0' && digits[i] <= '7'; i++, count++) {
    if (v >> 61) return false;
    v = v << 3 | static_cast<uint64_t>(digits[i] - '0');
  }
  for (; i < field.width; i++)
    if (digits[i] != ' ' && digits[i] != '\0') return false;
  *value = v;
  return count > 0;
}

bool checksum_matches(const unsigned char *block) {
  uint64_t stored;
  if (is_base256(block, kChecksumField) || !parse_octal(block, kChecksumField, &stored))
    return false;
  uint64_t sum = 0;
  for (size_t i = 0; i < kBlock; i++) sum += (i >= 148 && i < 156) ? ' ' : block[i];
  return sum == stored;
}

// Every type that GNU tar knows, so that a refusal says what was found.
const char *type_name(char type) {
  switch (type) {
    case '\0': return "an old-style regular file";
    case '0': return "a regular file";
    case '1': return "a hard link";
    case '2': return "a symbolic link";
    case '3': return "a character device";
    case '4': return "a block device";
    case '5': return "a directory";
    case '6': return "a FIFO";
    case '7': return "a contiguous file";
    case 'x':
    case 'X': return "an extended header";
    case 'g': return "a global extended header";
    case 'L':
    case 'K': return "a long-name record";
    case 'D': return "a dump directory";
    case 'M': return "a multi-volume continuation";
    case 'N': return "an old long-name record";
    case 'S': return "a sparse file";
    case 'V': return "a volume label";
  }
  return "of an unknown type";
}

int check_type(const Member &m) {
  if (m.type == kRegular || m.type == kHardLink || m.type == kSymlink || m.type == kDirectory)
    return 0;
  std::string fault = member_named(m.name) + " is " + type_name(m.type) + " (type " +
                      quoted(std::string_view(&m.type, 1)) + ")";
  if (m.type == 'L' || m.type == 'K')
    return fail(fault + ": a member name or link target is longer than 100 bytes");
  if (m.type == 'x' || m.type == 'X' || m.type == 'g')
    return fail(fault + ": the archive must be plain GNU format");
  return fail(fault +
              ": only regular files, directories, symbolic links and hard links may be in "
              "the archive");
}

int parse_header(const unsigned char *block, uint64_t offset, Member *m) {
  if (!checksum_matches(block))
    return fail(at_offset(offset) + " is not a tar header (bad checksum)");
  if (std::string_view(reinterpret_cast<const char *>(block) + 257, 8) != kGnuMagic)
    return fail(at_offset(offset) + " is not in the GNU tar format (magic \"ustar  \")");
  m->name = field_text(block, 0, kNameWidth);
  m->link = field_text(block, 157, kNameWidth);
  m->type = static_cast<char>(block[156]);
  if (check_type(*m) != 0) return 1;
  for (const NumberField *field : {&kModeField, &kSizeField}) {
    uint64_t value;
    if (is_base256(block, *field))
      return fail(member_named(m->name) + " has a base-256 number in its " + field->what +
                  " field: only octal numbers are accepted");
    if (!parse_octal(block, *field, &value))
      return fail(member_named(m->name) + " has a bad " + field->what + " field");
    if (field == &kModeField) m->mode = static_cast<uint32_t>(value & 07777);
    if (field == &kSizeField) m->size = value;
  }
  // Only a file's size counts blocks of data. For other members GNU tar's
  // listing skips that many bytes while its extraction reads them as
  // headers, so no listing could show what would be extracted.
  if (m->type != kRegular && m->size != 0)
    return fail(member_named(m->name) + " is " + type_name(m->type) + " with a size of " +
                std::to_string(m->size) + " bytes, not 0");
  return 0;
}

std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) {
      parts.push_back(name.substr(start));
      return parts;
    }
    parts.push_back(name.substr(start, end - start));
    start = end + 1;
  }
}

std::string octal(uint32_t mode) {
  char text[16];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

// The name without a directory's one trailing slash: the path that tar
// writes, the same for every spelling that this check accepts.
std::string_view path_of(const Member &m) {
  std::string_view name = m.name;
  if (m.type == kDirectory && name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  return name;
}

int check_first(const Member &m) {
  if (path_of(m) != kTop)
    return fail("first member is " + quoted(m.name) + ", not the directory " + std::string(kTop));
  if (m.type != kDirectory)
    return fail("first member " + std::string(kTop) + " is not a directory");
  if (m.mode != 0755)
    return fail("directory " + std::string(kTop) + " has mode " + octal(m.mode) + ", not 0755");
  return 0;
}

int check_name(const Member &m) {
  const std::string member = member_named(m.name);
  if (m.type != kDirectory && !m.name.empty() && m.name.back() == '/')
    return fail(member + " is " + type_name(m.type) + " whose name ends in '/'");
  const std::string_view path = path_of(m);
  if (path.compare(0, kTop.size() + 1, std::string(kTop) + "/") != 0 ||
      path.size() == kTop.size() + 1)
    return fail(member + " is not under " + std::string(kTop) + "/");
  for (std::string_view part : components(path)) {
    if (part == "..") return fail(member + " has a '..' component");
    if (part.empty() || part == ".") return fail(member + " has an empty or '.' component");
  }
  return 0;
}

int check_install(const Member &m) {
  if (path_of(m) != kInstall)
    return fail("second member is " + quoted(m.name) + ", not " + std::string(kInstall));
  if (m.type != kRegular) return fail(std::string(kInstall) + " is not a regular file");
  if (m.mode != 0755)
    return fail(std::string(kInstall) + " has mode " + octal(m.mode) + ", not 0755");
  return 0;
}

// The paths of the members read so far and their types, for the rules
// that tie a member to earlier ones.
using Tree = std::map<std::string, char, std::less<>>;

int check_against_tree(const Member &m, const Tree &tree) {
  const std::string member = member_named(m.name);
  const std::string_view path = path_of(m);
  if (tree.count(path) != 0)
    return fail(member + " is given twice: tar would keep only the last one");
  for (size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    auto parent = tree.find(path.substr(0, slash));
    if (parent != tree.end() && parent->second == kSymlink)
      return fail(member + " is written through the symbolic link " + quoted(parent->first));
  }
  if (m.type == kHardLink) {
    auto target = tree.find(m.link);
    if (target == tree.end() || target->second == kDirectory)
      return fail(member + " is a hard link to " + quoted(m.link) +
                  ", which is not an earlier file of the archive");
  }
  return 0;
}

int check_member(const Member &m, size_t index, Tree *tree) {
  if (index == 0) {
    if (check_first(m) != 0) return 1;
  } else if (check_name(m) != 0 || (index == 1 && check_install(m) != 0) ||
             check_against_tree(m, *tree) != 0) {
    return 1;
  }
  tree->emplace(path_of(m), m.type);
  return 0;
}

uint64_t file_length(std::ifstream &in) {
  in.seekg(0, std::ios::end);
  uint64_t length = static_cast<uint64_t>(in.tellg());
  in.seekg(0, std::ios::beg);
  return length;
}

int read_members(std::ifstream &in, std::vector<Member> *members) {
  const uint64_t length = file_length(in);
  if (length % kBlock != 0) return fail("length is not a whole number of 512-byte blocks");
  unsigned char block[kBlock];
  uint64_t offset = 0;
  Tree tree;
  for (;;) {
    if (offset + kBlock > length) return fail("no end-of-archive marker (truncated archive?)");
    in.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    if (!in.read(reinterpret_cast<char *>(block), kBlock))
      return fail("read error at offset " + std::to_string(offset));
    // GNU tar also ends its reading at the first zero block.
    if (is_zero(block)) break;
    Member m;
    if (parse_header(block, offset, &m) != 0 || check_member(m, members->size(), &tree) != 0)
      return 1;
    const uint64_t data_blocks = (m.size + kBlock - 1) / kBlock;
    offset += kBlock;
    if (data_blocks > (length - offset) / kBlock)
      return fail(member_named(m.name) + " is truncated");
    offset += data_blocks * kBlock;
    members->push_back(std::move(m));
  }
  if (members->empty()) return fail("the archive is empty");
  if (members->size() == 1) return fail(std::string(kInstall) + " is missing");
  return 0;
}

// The type letter and the text after the date that `tar -tv` prints.
struct Listed {
  char type;
  std::string text;
};

Listed as_listed(const Member &m) {
  switch (m.type) {
    case kDirectory: return {'d', escaped(m.name)};
    case kSymlink: return {'l', escaped(m.name) + " -> " + escaped(m.link)};
    case kHardLink: return {'h', escaped(m.name) + " link to " + escaped(m.link)};
  }
  return {'-', escaped(m.name)};
}

// A line of the listing: mode, owner, size, date and time, then one
// space and the name; an unexpected line gives type '?'.
Listed parse_listed(std::string_view line) {
  size_t i = 0;
  for (int field = 0; field < 5; field++) {
    while (field > 0 && i < line.size() && line[i] == ' ') i++;
    if (i == line.size()) return {'?', std::string(line)};
    while (i < line.size() && line[i] != ' ') i++;
  }
  if (line.empty() || i + 1 >= line.size()) return {'?', std::string(line)};
  return {line[0], std::string(line.substr(i + 1))};
}

// Runs tar with a fixed argument list and environment, no shell, and
// gives back its standard output; tar's own complaints go to stderr.
int run_listing(const char *tar, std::string *listing, int *status) {
  int ends[2];
  if (pipe(ends) != 0) return fail(std::string("cannot make a pipe: ") + strerror(errno));
  const pid_t child = fork();
  if (child < 0) return fail(std::string("cannot start tar: ") + strerror(errno));
  if (child == 0) {
    dup2(ends[1], 1);
    close(ends[0]);
    close(ends[1]);
    // Nothing in the environment may change how tar reads or shows.
    setenv("LC_ALL", "C", 1);
    setenv("TZ", "UTC0", 1);
    unsetenv("TAR_OPTIONS");
    unsetenv("POSIXLY_CORRECT");
    unsetenv("QUOTING_STYLE");
    execlp(tar, tar, "--list", "--verbose", "--numeric-owner", "--quoting-style=escape",
           "--force-local", "-f", g_path, static_cast<char *>(nullptr));
    fprintf(stderr, "check_archive: cannot run %s: %s\n", tar, strerror(errno));
    _exit(127);
  }
  close(ends[1]);
  char buffer[8192];
  ssize_t got;
  while ((got = read(ends[0], buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    listing->append(buffer, static_cast<size_t>(got));
  }
  close(ends[0]);
  while (waitpid(child, status, 0) < 0)
    if (errno != EINTR) return fail(std::string("cannot wait for tar: ") + strerror(errno));
  return 0;
}

int compare_with_tar(const std::vector<Member> &members, const char *tar) {
  std::string listing;
  int status = 0;
  if (run_listing(tar, &listing, &status) != 0) return 1;
  std::vector<std::string_view> lines;
  std::string_view rest = listing;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  for (size_t i = 0; i < members.size() || i < lines.size(); i++) {
    if (i == lines.size())
      return fail(member_named(members[i].name) + " is not in GNU tar's listing of the archive");
    const Listed listed = parse_listed(lines[i]);
    if (i == members.size())
      return fail("GNU tar lists a member that this check did not read: \"" + listed.text + "\"");
    const Listed expected = as_listed(members[i]);
    if (listed.type != expected.type || listed.text != expected.text)
      return fail(member_named(members[i].name) +
                  " is read differently by GNU tar, which lists \"" + std::string(lines[i]) + "\"");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return fail("GNU tar cannot read the archive (" + std::string(tar) + " --list failed)");
  return 0;
}

int check_tar(std::ifstream &in, const char *tar) {
  std::vector<Member> members;
  if (read_members(in, &members) != 0) return 1;
  return compare_with_tar(members, tar);
}

int check_container(std::ifstream &in) {
  const uint64_t length = file_length(in);
  if (length >= kContainerLimit)
    return fail("the compressed payload is " + std::to_string(length) +
                " bytes; it must stay below 2 GiB (2147483648 bytes)");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const bool tar_mode = argc >= 3 && argc <= 4 && strcmp(argv[1], "tar") == 0;
  const bool container_mode = argc == 3 && strcmp(argv[1], "container") == 0;
  if (!tar_mode && !container_mode) {
    fprintf(stderr, "usage: check_archive tar ARCHIVE [TAR] | check_archive container FILE\n");
    return 2;
  }
  g_path = argv[2];
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) return fail("cannot open");
  return tar_mode ? check_tar(in, argc == 4 ? argv[3] : "tar") : check_container(in);
}
