// Build-time check of the product archive, and of the container's length,
// before either is embedded. Exits 1 with the fault named on stderr.
//
//   check_archive tar <archive>
//   check_archive container <container>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr size_t kBlock = 512;
constexpr std::string_view kTop = "KarvoTeskil";
constexpr std::string_view kInstall = "KarvoTeskil/INSTALL";
constexpr std::string_view kGnuMagic{"ustar  \0", 8};
// The decoder takes the span's length as a signed 32-bit count.
constexpr uint64_t kContainerLimit = uint64_t{1} << 31;

struct Header {
  std::string name;
  char type;
  uint32_t mode;
  uint64_t size;
};

const char *g_path = "";

int fail(const std::string &fault) {
  fprintf(stderr, "check_archive: %s: %s\n", g_path, fault.c_str());
  return 1;
}

bool isZero(const unsigned char *block) {
  for (size_t i = 0; i < kBlock; i++)
    if (block[i] != 0)
      return false;
  return true;
}

// Octal digits, space or NUL terminated; GNU tar writes base-256 for big
// sizes, marked by the top bit of the first byte.
bool parseNumber(const unsigned char *field, size_t width, uint64_t *value) {
  uint64_t v = 0;
  if (field[0] & 0x80) {
    for (size_t i = 1; i < width; i++) {
      if (v >> 56)
        return false;
      v = v << 8 | field[i];
    }
    *value = v;
    return true;
  }
  size_t i = 0;
  while (i < width && field[i] == ' ')
    i++;
  size_t digits = 0;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; i++, digits++) {
    if (v >> 61)
      return false;
    v = v << 3 | (uint64_t)(field[i] - '0');
  }
  for (; i < width; i++)
    if (field[i] != ' ' && field[i] != '\0')
      return false;
  *value = v;
  return digits > 0;
}

bool checksumMatches(const unsigned char *block) {
  uint64_t stored;
  if (!parseNumber(block + 148, 8, &stored))
    return false;
  uint64_t sum = 0;
  for (size_t i = 0; i < kBlock; i++)
    sum += (i >= 148 && i < 156) ? ' ' : block[i];
  return sum == stored;
}

std::string describeAt(uint64_t offset) { return "header at offset " + std::to_string(offset); }

int parseHeader(const unsigned char *block, uint64_t offset, Header *header) {
  if (!checksumMatches(block))
    return fail(describeAt(offset) + " is not a tar header (bad checksum)");
  if (std::string_view((const char *)block + 257, 8) != kGnuMagic)
    return fail(describeAt(offset) + " is not in the GNU tar format (magic \"ustar  \")");
  header->name.assign((const char *)block, strnlen((const char *)block, 100));
  header->type = (char)block[156];
  uint64_t mode;
  if (!parseNumber(block + 100, 8, &mode) || !parseNumber(block + 124, 12, &header->size))
    return fail(describeAt(offset) + " has a bad mode or size field");
  header->mode = (uint32_t)(mode & 07777);
  return 0;
}

bool hasDotDot(std::string_view name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos)
      end = name.size();
    if (name.substr(start, end - start) == "..")
      return true;
    start = end + 1;
  }
  return false;
}

std::string octal(uint32_t mode) {
  char text[16];
  snprintf(text, sizeof text, "%04o", (unsigned)mode);
  return text;
}

int checkMember(const Header &h, size_t index) {
  const std::string member = "member '" + h.name + "'";
  switch (h.type) {
    case 'L':
    case 'K':
      return fail("a member name or link target is longer than 100 bytes (GNU long-name record)");
    case 'x':
    case 'g':
      return fail(member + " is an extended header: the archive must be plain GNU format");
  }
  if (index == 0) {
    if (h.name != std::string(kTop) + "/" && h.name != kTop)
      return fail("first member is '" + h.name + "', not the directory " + std::string(kTop));
    if (h.type != '5')
      return fail("first member " + std::string(kTop) + " is not a directory");
    if (h.mode != 0755)
      return fail("directory " + std::string(kTop) + " has mode " + octal(h.mode) + ", not 0755");
    return 0;
  }
  if (h.name.compare(0, kTop.size() + 1, std::string(kTop) + "/") != 0 ||
      h.name.size() == kTop.size() + 1)
    return fail(member + " is not under " + std::string(kTop) + "/");
  if (hasDotDot(h.name))
    return fail(member + " has a '..' component");
  if (index == 1) {
    std::string_view name = h.name;
    if (name.size() > kInstall.size() && name.back() == '/')
      name.remove_suffix(1);
    if (name != kInstall)
      return fail("second member is '" + h.name + "', not " + std::string(kInstall));
    if (h.type != '0' && h.type != '\0')
      return fail(std::string(kInstall) + " is not a regular file");
    if (h.mode != 0755)
      return fail(std::string(kInstall) + " has mode " + octal(h.mode) + ", not 0755");
  }
  return 0;
}

uint64_t fileLength(std::ifstream &in) {
  in.seekg(0, std::ios::end);
  uint64_t length = (uint64_t)in.tellg();
  in.seekg(0, std::ios::beg);
  return length;
}

int checkTar(std::ifstream &in) {
  const uint64_t length = fileLength(in);
  if (length % kBlock != 0)
    return fail("length is not a whole number of 512-byte blocks");
  unsigned char block[kBlock];
  uint64_t offset = 0;
  size_t index = 0;
  for (;;) {
    if (offset + kBlock > length)
      return fail("no end-of-archive marker (truncated archive?)");
    in.seekg((std::streamoff)offset, std::ios::beg);
    if (!in.read((char *)block, kBlock))
      return fail("read error at offset " + std::to_string(offset));
    if (isZero(block))
      break;
    Header h;
    if (parseHeader(block, offset, &h) != 0 || checkMember(h, index) != 0)
      return 1;
    uint64_t dataBlocks = (h.size + kBlock - 1) / kBlock;
    // Directories and links carry no data, whatever their size field says.
    if (h.type == '5' || h.type == '1' || h.type == '2')
      dataBlocks = 0;
    offset += kBlock;
    if (dataBlocks > (length - offset) / kBlock)
      return fail("member '" + h.name + "' is truncated");
    offset += dataBlocks * kBlock;
    index++;
  }
  if (index == 0)
    return fail("the archive is empty");
  if (index == 1)
    return fail(std::string(kInstall) + " is missing");
  return 0;
}

int checkContainer(std::ifstream &in) {
  const uint64_t length = fileLength(in);
  if (length >= kContainerLimit)
    return fail("the compressed payload is " + std::to_string(length) +
                " bytes; it must stay below 2 GiB (2147483648 bytes)");
  return 0;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 || (strcmp(argv[1], "tar") != 0 && strcmp(argv[1], "container") != 0)) {
    fprintf(stderr, "usage: check_archive (tar|container) FILE\n");
    return 2;
  }
  g_path = argv[2];
  std::ifstream in(argv[2], std::ios::binary);
  if (!in)
    return fail("cannot open");
  return strcmp(argv[1], "tar") == 0 ? checkTar(in) : checkContainer(in);
}
