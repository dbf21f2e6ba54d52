// The step interface over the SDK decoder.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "lzma_stream.h"
#include "payload/lzma_adapter.h"

namespace {

// Refused headers are checked for the return value alone, accepted ones field by field.
TEST(Properties, ParsesAndRefuses) {
  struct Case {
    unsigned char bytes[5];
    int result;
    int lc, lp, pb;
    uint32_t dictSize;
  };
  // The first byte packs (pb * 5 + lp) * 9 + lc: 0x5D is 93 = (2 * 5 + 0) * 9 + 3, and 224 = (4 *
  // 5 + 4) * 9 + 8 is the largest accepted. The other four bytes are the window size, low byte
  // first.
  const Case cases[] = {
      {{0x5D, 0x00, 0x00, 0x80, 0x00}, 0, 3, 0, 2, 8u << 20},
      {{0, 0, 0, 0, 0}, 0, 0, 0, 0, 1},  // stored 0 gives 1
      {{0, 1, 0, 0, 0}, 0, 0, 0, 0, 1},
      {{0, 100, 0, 0, 0}, 0, 0, 0, 0, 100},  // no rounding up
      {{224, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 8, 4, 4, 0xFFFFFFFFu},
      {{225, 0, 0, 1, 0}, 1, 0, 0, 0, 0},
      {{255, 0, 0, 1, 0}, 1, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.bytes[0]);
    LzmaProps props = {};
    ASSERT_EQ(LzmaDecodeProperties(&props, c.bytes, 5), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(props.lc, c.lc);
    EXPECT_EQ(props.lp, c.lp);
    EXPECT_EQ(props.pb, c.pb);
    EXPECT_EQ(props.dictSize, c.dictSize);
  }
}

// Working memory as the driver allocates it.
struct Decoder {
  LzmaState state;
  explicit Decoder(const Bytes &container) {
    EXPECT_EQ(LzmaDecodeProperties(&state.props, container.data(), 5), 0);
    // The literal part doubles with each extra bit of lc + lp, so the properties must be parsed
    // first. Each entry takes 2 bytes.
    state.probabilities = (uint16_t *)malloc(
        2 * (kBaseProbCount + ((size_t)kLiteralProbCount << (state.props.lc + state.props.lp))));
    state.window = (unsigned char *)malloc(state.props.dictSize);
    // Makes the first LzmaDecode call start the range coder, which takes 5 input bytes before any
    // output.
    state.pendingLength = kPendingInit;
  }
  ~Decoder() {
    free(state.probabilities);
    free(state.window);
  }
  // A copy would free both buffers a second time.
  Decoder(const Decoder &) = delete;
  Decoder &operator=(const Decoder &) = delete;
};

TEST(Steps, ResumeAnywhereAndStopAtTheEndMarker) {
  Bytes data = textData(60000);
  Bytes noise = randomData(5000, 11);
  data.insert(data.end(), noise.begin(), noise.end());
  // A small window wraps many times while matches span step borders.
  Bytes container = makeContainer(data, {.dictSize = 4096});
  Decoder d(container);
  const unsigned char *in = container.data() + 13;
  uint32_t left = (uint32_t)container.size() - 13;
  Bytes out;
  Bytes chunk(5000);
  uint32_t capacity = 0;
  for (int step = 0; step < 100000; step++) {
    // Capacities run 0, 11, 418, 480, 2774 and so on, staying below 4999, so each fits the
    // 5000-byte chunk.
    capacity = (capacity * 37 + 11) % 4999;
    uint32_t consumed = 0, produced = 0;
    ASSERT_EQ(LzmaDecode(&d.state, in, left, &consumed, chunk.data(), capacity, &produced), 0);
    in += consumed;
    left -= consumed;
    out.insert(out.end(), chunk.begin(), chunk.begin() + produced);
    // Output short of the capacity means the end marker was met; a capacity of 0 cannot end the
    // loop.
    if (produced < capacity) break;
    ASSERT_NE(d.state.pendingLength, kPendingFinished);
  }
  EXPECT_EQ(out, data);
  EXPECT_EQ(d.state.pendingLength, kPendingFinished);
  for (int i = 0; i < 2; i++) {
    // Both counts start at 1, so the checks show that a finished decoder sets them to 0.
    uint32_t consumed = 1, produced = 1;
    EXPECT_EQ(LzmaDecode(&d.state, in, left, &consumed, chunk.data(), 100, &produced), 0);
    EXPECT_EQ(produced, 0u);
    EXPECT_EQ(consumed, 0u);
  }
}

TEST(Steps, FirstStepStartsFromFiveBytesEvenForNoOutput) {
  Bytes container = makeContainer(textData(1000), {});
  struct Case {
    uint32_t inSize;
    unsigned char firstByte;
    int result;
  };
  for (Case c : {Case{5, 0, 0}, Case{4, 0, 1}, Case{0, 0, 1}, Case{5, 1, 1}}) {
    SCOPED_TRACE(c.inSize);
    Bytes copy = container;
    // Byte 13 is the first after the header; the range coder accepts only 0 there.
    copy[13] = c.firstByte;
    Decoder d(copy);
    uint32_t consumed = 0, produced = 0;
    unsigned char out[1];
    EXPECT_EQ(LzmaDecode(&d.state, copy.data() + 13, c.inSize, &consumed, out, 0, &produced),
              c.result);
    if (c.result == 0) {
      EXPECT_EQ(consumed, 5u);
      EXPECT_EQ(produced, 0u);
    }
  }
}

}  // namespace
