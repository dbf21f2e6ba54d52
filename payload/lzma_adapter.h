// Step-by-step LZMA decoding over caller-allocated working memory, on top of
// the LZMA SDK's decoder.
#ifndef PAYLOAD_LZMA_ADAPTER_H
#define PAYLOAD_LZMA_ADAPTER_H

#include <stdint.h>

// The SDK declares a one-shot decoder under the name our step function
// needs; the SDK sources are compiled with the same rename.
#define LzmaDecode SdkLzmaDecode
#include "LzmaDec.h"
#undef LzmaDecode

enum {
  kBaseProbCount = 1846,
  kLiteralProbCount = 768,
  kPendingInit = -2,
  kPendingFinished = -1,
};

extern "C" {

struct LzmaProps {
  int32_t lc;         // 0..8
  int32_t lp;         // 0..4
  int32_t pb;         // 0..4
  uint32_t dictSize;  // never 0
};

struct LzmaState {
  LzmaProps props;
  uint16_t *probabilities;  // kBaseProbCount + (kLiteralProbCount << (lc + lp)) entries
  unsigned char *window;    // dictSize bytes
  int32_t pendingLength;    // kPendingInit before the first step
  CLzmaDec sdk;             // the SDK's running state; only the adapter touches it
};

// Parses the 5 property bytes. Returns 0, or 1 for a properties byte of
// 225 or more (or fewer than 5 bytes).
int LzmaDecodeProperties(LzmaProps *props, const unsigned char *data, uint32_t size);

// One decoding step into out. Returns 0 with exactly outCapacity bytes
// produced, or fewer only at the end marker; 1 for a data error, running
// out of input included.
int LzmaDecode(LzmaState *state, const unsigned char *in, uint32_t inSize, uint32_t *consumed,
               unsigned char *out, uint32_t outCapacity, uint32_t *produced);

}  // extern "C"

#endif
