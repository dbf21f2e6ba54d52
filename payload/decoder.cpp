#include "payload/decoder.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "payload/lzma_adapter.h"

enum {
  kPropsSize = 5,
  kHeaderSize = 13,
};

extern "C" {

const char *kCantReadMessage = "Can not read input file";
const char *kCantWriteMessage = "Can not write output file";
const char *kCantAllocateMessage = "Can not allocate memory";

unsigned char g_OutBuffer[kOutChunkSize];

int MyWriteFile(int fd, const void *data, uint32_t length) {
  if (length == 0)
    return 0;
  return (int)write(fd, data, length);
}

int MyWriteFileAndCheck(int fd, const void *data, uint32_t length) {
  return MyWriteFile(fd, data, length) == (int)length ? 1 : 0;
}

// Plain copies, never a format: a message is text, not directives.
int PrintError(char *errorText, const char *message) {
  static const char kPrefix[] = "\nError: ";
  char *end = errorText + strlen(errorText);
  memcpy(end, kPrefix, sizeof kPrefix - 1);
  end += sizeof kPrefix - 1;
  size_t length = strlen(message);
  memcpy(end, message, length);
  end[length] = '\0';
  return 1;
}

}  // extern "C"

namespace {

enum Outcome {
  kDecoded,
  kEndedEarly,  // a given size not reached: a failure without text
  kUnreadable,
  kBadProperties,
  kNoMemory,
  kDataError,
  kWriteFailed,
};

struct Input {
  const unsigned char *cursor;
  uint32_t remaining;
  uint32_t leftLow;
  uint32_t leftHigh;
  int untilEndMarker;
};

}  // namespace

// The caller guarantees room for the longest failure text and its NUL.
static const size_t kErrorRoom = 36;

// The one place where an outcome becomes the result and its text.
static int report(Outcome outcome, int decoderResult, char *errorText) {
  switch (outcome) {
    case kDecoded:
      return 0;
    case kEndedEarly:
      return 1;
    case kUnreadable:
      return PrintError(errorText, kCantReadMessage);
    case kBadProperties:
      return PrintError(errorText, "Incorrect stream properties");
    case kNoMemory:
      return PrintError(errorText, kCantAllocateMessage);
    case kDataError:
      snprintf(errorText + strlen(errorText), kErrorRoom, "\nDecoding error = %d\n", decoderResult);
      return 1;
    case kWriteFailed:
      return PrintError(errorText, kCantWriteMessage);
  }
  return 1;
}

// Reads the size field byte by byte, never past the span.
static Outcome readHeader(const unsigned char *data, int32_t length, Input *input) {
  input->leftLow = 0;
  input->leftHigh = 0;
  input->untilEndMarker = 1;
  if (length <= 4)
    return kUnreadable;
  for (int32_t i = 0; i < 8; i++) {
    if (kPropsSize + i >= length)
      return kUnreadable;
    uint32_t b = data[kPropsSize + i];
    if (b != 0xFF)
      input->untilEndMarker = 0;
    if (i < 4)
      input->leftLow += b << (8 * i);
    else
      input->leftHigh += b << (8 * (i - 4));
  }
  input->cursor = data + kHeaderSize;
  input->remaining = (uint32_t)(length - kHeaderSize);
  return kDecoded;
}

static bool sizeReached(const Input *input) {
  return input->leftLow == 0 && input->leftHigh == 0;
}

static Outcome decodeSteps(LzmaState *state, Input *input, int fd, int *decoderResult) {
  for (;;) {
    uint32_t chunkSize = kOutChunkSize;
    if (!input->untilEndMarker && input->leftHigh == 0 && input->leftLow < (uint32_t)kOutChunkSize)
      chunkSize = input->leftLow;

    uint32_t consumed = 0;
    uint32_t produced = 0;
    *decoderResult = LzmaDecode(state, input->cursor, input->remaining, &consumed, g_OutBuffer,
                                chunkSize, &produced);
    if (*decoderResult != 0)
      return kDataError;
    input->remaining -= consumed;
    input->cursor += consumed;

    if (fd != 0 && !MyWriteFileAndCheck(fd, g_OutBuffer, produced))
      return kWriteFailed;

    if (input->leftLow < produced)
      input->leftHigh -= 1;
    input->leftLow -= produced;

    if (produced == 0)
      return !input->untilEndMarker && !sizeReached(input) ? kEndedEarly : kDecoded;
    if (!input->untilEndMarker && sizeReached(input))
      return kDecoded;
  }
}

static Outcome decode(const unsigned char *data, int32_t length, int fd, int *decoderResult) {
  Input input;
  Outcome outcome = readHeader(data, length, &input);
  if (outcome != kDecoded)
    return outcome;

  LzmaState state;
  if (LzmaDecodeProperties(&state.props, data, kPropsSize) != 0)
    return kBadProperties;

  size_t probBytes = 2 * ((size_t)kBaseProbCount +
                          ((size_t)kLiteralProbCount << (state.props.lc + state.props.lp)));
  // Both requests come before either is tested.
  state.probabilities = (uint16_t *)malloc(probBytes);
  state.window = (unsigned char *)malloc(state.props.dictSize);
  if (state.probabilities == NULL || state.window == NULL)
    outcome = kNoMemory;
  else {
    state.pendingLength = kPendingInit;
    outcome = decodeSteps(&state, &input, fd, decoderResult);
  }
  free(state.probabilities);
  free(state.window);
  return outcome;
}

extern "C" int LZMADecodeData(const unsigned char *data, int32_t length, char *errorText, int fd) {
  int decoderResult = 0;
  Outcome outcome = decode(data, length, fd, &decoderResult);
  return report(outcome, decoderResult, errorText);
}
