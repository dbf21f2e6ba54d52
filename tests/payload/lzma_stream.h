// Test streams made with the LZMA SDK's encoder, with the parameters and
// header fields a test needs.
#ifndef TESTS_PAYLOAD_LZMA_STREAM_H
#define TESTS_PAYLOAD_LZMA_STREAM_H

#include <stdint.h>

#include <optional>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct StreamOptions {
  int lc = 3;
  int lp = 0;
  int pb = 2;
  uint32_t dictSize = 1 << 16;
  bool endMarker = true;
  // The header's size field; none writes eight 0xFF.
  std::optional<uint64_t> size;
};

// The 13-byte header and the stream for data.
Bytes makeContainer(const Bytes &data, const StreamOptions &options);

// The header's 8-byte size field at offset 5, byte for byte.
void setSizeField(Bytes *container, const unsigned char field[8]);

Bytes textData(size_t length);
Bytes randomData(size_t length, uint32_t seed);

#endif
