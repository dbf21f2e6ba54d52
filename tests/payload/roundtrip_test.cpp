// An archive packed by the build step decodes back to itself, byte for
// byte, through a pipe.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "payload/decoder.h"

namespace {

std::string readFile(const char *path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RoundTrip, PackedArchiveDecodesToItself) {
  const std::string archive = readFile(ROUNDTRIP_TAR);
  const std::string container = readFile(ROUNDTRIP_CONTAINER);
  ASSERT_GT(archive.size(), 4u << 20);
  ASSERT_EQ(container.substr(0, 13),
            std::string("\x5D\x00\x00\x80\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 13));

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string out;
  std::thread reader([&] {
    char buffer[65536];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, (size_t)n);
  });
  char errorText[kErrorTextSize] = {};
  int result = LZMADecodeData((const unsigned char *)container.data(), (int32_t)container.size(),
                              errorText, fds[1]);
  close(fds[1]);
  reader.join();
  close(fds[0]);

  EXPECT_EQ(result, 0);
  EXPECT_STREQ(errorText, "");
  EXPECT_EQ(out.size(), archive.size());
  EXPECT_TRUE(out == archive) << "decoded bytes differ from the archive";
}

}  // namespace
