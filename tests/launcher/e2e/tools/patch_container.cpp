// Writes a damaged copy of an .lzma container:
//   patch_container <in> <out> byte <offset> <value>   one byte replaced
//   patch_container <in> <out> cut <percent>           only the first part kept
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

static int fail(const char *what) {
  std::fprintf(stderr, "patch_container: %s\n", what);
  return 1;
}

int main(int argc, char **argv) {
  if (argc < 5) return fail("usage: <in> <out> byte <offset> <value> | cut <percent>");
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return fail("cannot read input");
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (std::strcmp(argv[3], "byte") == 0 && argc == 6) {
    size_t offset = std::strtoul(argv[4], nullptr, 0);
    if (offset >= bytes.size()) return fail("offset beyond the end");
    bytes[offset] = static_cast<char>(std::strtoul(argv[5], nullptr, 0));
  } else if (std::strcmp(argv[3], "cut") == 0) {
    size_t percent = std::strtoul(argv[4], nullptr, 0);
    if (percent == 0 || percent >= 100) return fail("percent must be 1 to 99");
    bytes.resize(bytes.size() * percent / 100);
  } else {
    return fail("unknown operation");
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : fail("cannot write output");
}
