// Writes a product tree of several MiB of mixed data (text, structured
// binary, incompressible) under <dir>/KarvoTeskil, for the round trip.
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "lzma_stream.h"

static bool writeFile(const std::string &path, const Bytes &data, mode_t mode) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write((const char *)data.data(), (std::streamsize)data.size());
  out.close();
  return out && chmod(path.c_str(), mode) == 0;
}

static Bytes structured(size_t length) {
  Bytes out(length);
  for (size_t i = 0; i < length; i++)
    out[i] = (unsigned char)((i % 512 < 256) ? i * 31 : (i / 4096) ^ (i & 0x0F));
  return out;
}

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  std::string top = std::string(argv[1]) + "/KarvoTeskil";
  mkdir(argv[1], 0755);
  mkdir(top.c_str(), 0755);
  chmod(top.c_str(), 0755);
  const std::string script = "#!/bin/sh\necho round trip\n";
  bool ok = writeFile(top + "/INSTALL", Bytes(script.begin(), script.end()), 0755) &&
            writeFile(top + "/text.txt", textData(3 << 20), 0644) &&
            writeFile(top + "/binary.bin", structured(2 << 20), 0644) &&
            writeFile(top + "/random.bin", randomData((1 << 20) + 12345, 42), 0644);
  return ok ? 0 : 1;
}
