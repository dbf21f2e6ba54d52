#include "payload/lzma_adapter.h"

static_assert(sizeof(CLzmaProb) == sizeof(uint16_t), "the driver allocates 16-bit probabilities");

extern "C" {

int LzmaDecodeProperties(LzmaProps *props, const unsigned char *data, uint32_t size) {
  CLzmaProps parsed;
  if (size < LZMA_PROPS_SIZE || LzmaProps_Decode(&parsed, data, LZMA_PROPS_SIZE) != SZ_OK) return 1;
  // The SDK rounds small sizes up to 4 KiB; the window must be the stored
  // size itself, which only 0 turns into 1.
  uint32_t stored =
      data[1] | (uint32_t)data[2] << 8 | (uint32_t)data[3] << 16 | (uint32_t)data[4] << 24;
  props->lc = (int32_t)parsed.lc;
  props->lp = (int32_t)parsed.lp;
  props->pb = (int32_t)parsed.pb;
  props->dictSize = stored == 0 ? 1 : stored;
  return 0;
}

static void start(LzmaState *state) {
  CLzmaDec *sdk = &state->sdk;
  LzmaDec_Construct(sdk);
  sdk->prop.lc = (unsigned)state->props.lc;
  sdk->prop.lp = (unsigned)state->props.lp;
  sdk->prop.pb = (unsigned)state->props.pb;
  // Distances are checked against prop.dicSize: it must equal the window
  // given, so that a too-small window is a data error, never a stray read.
  sdk->prop.dicSize = state->props.dictSize;
  sdk->probs = state->probabilities;
  sdk->numProbs =
      kBaseProbCount + ((uint32_t)kLiteralProbCount << (state->props.lc + state->props.lp));
  sdk->dic = state->window;
  sdk->dicBufSize = state->props.dictSize;
  LzmaDec_Init(sdk);
  state->pendingLength = 0;
}

int LzmaDecode(LzmaState *state, const unsigned char *in, uint32_t inSize, uint32_t *consumed,
               unsigned char *out, uint32_t outCapacity, uint32_t *produced) {
  *consumed = 0;
  *produced = 0;
  if (state->pendingLength == kPendingFinished) return 0;
  if (state->pendingLength == kPendingInit) start(state);

  SizeT inLen = inSize;
  SizeT outLen = outCapacity;
  ELzmaStatus status;
  SRes res = LzmaDec_DecodeToBuf(&state->sdk, out, &outLen, in, &inLen, LZMA_FINISH_ANY, &status);
  *consumed = (uint32_t)inLen;
  *produced = (uint32_t)outLen;
  // Each step is given all the input there is, so asking for more means
  // the stream was cut short.
  if (res != SZ_OK || status == LZMA_STATUS_NEEDS_MORE_INPUT) return 1;
  if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
    state->pendingLength = kPendingFinished;
    return 0;
  }
  if (outLen != outCapacity) return 1;
  state->pendingLength = (int32_t)state->sdk.remainLen;
  return 0;
}

}  // extern "C"
