#include "lzma_stream.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "LzmaEnc.h"

static void *allocate(void *, size_t size) { return malloc(size); }
static void release(void *, void *address) { free(address); }
static ISzAlloc g_alloc = {allocate, release};

Bytes makeContainer(const Bytes &data, const StreamOptions &options) {
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.lc = options.lc;
  props.lp = options.lp;
  props.pb = options.pb;
  props.dictSize = options.dictSize;
  props.writeEndMark = options.endMarker ? 1 : 0;
  props.numThreads = 1;

  SizeT capacity = data.size() + data.size() / 2 + 4096;
  Bytes container(13 + capacity);
  SizeT streamLength = capacity;
  SizeT propsLength = 5;
  SRes res = LzmaEncode(container.data() + 13, &streamLength, data.data(), data.size(), &props,
                        container.data(), &propsLength, options.endMarker ? 1 : 0, NULL, &g_alloc,
                        &g_alloc);
  if (res != SZ_OK || propsLength != 5) abort();
  container.resize(13 + streamLength);
  for (int i = 0; i < 8; i++)
    container[5 + i] = options.size ? (unsigned char)(*options.size >> (8 * i)) : 0xFF;
  return container;
}

void setSizeField(Bytes *container, const unsigned char field[8]) {
  memcpy(container->data() + 5, field, 8);
}

Bytes textData(size_t length) {
  Bytes out;
  for (unsigned line = 0; out.size() < length; line++) {
    std::string text = "line " + std::to_string(line) + ": the quick brown fox, " +
                       std::to_string(line * 7919u % 1000) + "\n";
    out.insert(out.end(), text.begin(), text.end());
  }
  out.resize(length);
  return out;
}

Bytes randomData(size_t length, uint32_t seed) {
  Bytes out(length);
  uint32_t x = seed | 1;
  for (auto &b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = (unsigned char)(x >> 24);
  }
  return out;
}
