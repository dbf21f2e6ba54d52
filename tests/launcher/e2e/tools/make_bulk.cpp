// Fills a directory with the bulk product files from a fixed seed: random
// (incompressible) blocks, repetitive text and mixtures of both, so that
// the decoder meets every kind of data and the pipe fills many times.
//   make_bulk <dir> <mebibytes>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kMiB = 1024 * 1024;

bool write_file(const std::string &path, const std::vector<unsigned char> &data) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

std::vector<unsigned char> make_data(std::mt19937 &rng, int kind, size_t size) {
  std::vector<unsigned char> data(size);
  static const char kWords[] = "karvo teskil sambrel install lzma pipe tar workspace ";
  for (size_t i = 0; i < size; ++i) {
    bool random = kind == 0 || (kind == 2 && (i / 4096) % 2 == 0);
    data[i] = random ? static_cast<unsigned char>(rng())
                     : static_cast<unsigned char>(kWords[(i + i / 997) % (sizeof kWords - 1)]);
  }
  return data;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_bulk <dir> <mebibytes>\n");
    return 1;
  }
  std::string dir = argv[1];
  size_t total = std::strtoul(argv[2], nullptr, 10) * kMiB;
  std::mt19937 rng(20240229);
  size_t made = 0;
  for (int n = 0; made < total; ++n) {
    std::string sub = dir + "/part" + std::to_string(n % 4);
    mkdir(sub.c_str(), 0755);
    size_t size = std::min(total - made, kMiB / 2 + rng() % (3 * kMiB));
    std::string name = sub + "/file" + std::to_string(n) + ".bin";
    if (!write_file(name, make_data(rng, n % 3, size))) {
      std::fprintf(stderr, "make_bulk: cannot write %s\n", name.c_str());
      return 1;
    }
    made += size;
  }
  return 0;
}
