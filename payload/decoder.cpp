#include "payload/decoder.h"

#include <errno.h>
#include <limits.h>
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

// A stop and continue, or a caught signal, can end a blocked write early
// with a short count or EINTR; only a real error ends the chunk. The count
// is an int, so a chunk beyond INT_MAX is written only up to that.
int MyWriteFile(int fd, const void *data, uint32_t length) {
  if (length == 0) return 0;
  static const uint32_t kMostCounted = INT_MAX;
  const size_t total = length < kMostCounted ? length : kMostCounted;
  const char *next = static_cast<const char *>(data);
  size_t left = total;
  while (left > 0) {
    const ssize_t written = write(fd, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    next += written;
    left -= static_cast<size_t>(written);
  }
  return static_cast<int>(total);
}

// Compared unsigned: -1 must never pass for a length of 0xFFFFFFFF.
int MyWriteFileAndCheck(int fd, const void *data, uint32_t length) {
  const int written = MyWriteFile(fd, data, length);
  return written >= 0 && static_cast<uint32_t>(written) == length ? 1 : 0;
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
  uint32_t left_low;
  uint32_t left_high;
  int until_end_marker;
};

}  // namespace

// The caller guarantees room for the longest failure text and its NUL.
static const size_t kErrorRoom = 36;

// The one place where an outcome becomes the result and its text.
static int report(Outcome outcome, int decoder_result, char *error_text) {
  switch (outcome) {
    case kDecoded: return 0;
    case kEndedEarly: return 1;
    case kUnreadable: return PrintError(error_text, kCantReadMessage);
    case kBadProperties: return PrintError(error_text, "Incorrect stream properties");
    case kNoMemory: return PrintError(error_text, kCantAllocateMessage);
    case kDataError:
      snprintf(error_text + strlen(error_text), kErrorRoom, "\nDecoding error = %d\n",
               decoder_result);
      return 1;
    case kWriteFailed: return PrintError(error_text, kCantWriteMessage);
  }
  return 1;
}

// Reads the size field byte by byte, never past the span.
static Outcome read_header(const unsigned char *data, int32_t length, Input *input) {
  input->left_low = 0;
  input->left_high = 0;
  input->until_end_marker = 1;
  if (length <= 4) return kUnreadable;
  for (int32_t i = 0; i < 8; i++) {
    if (kPropsSize + i >= length) return kUnreadable;
    uint32_t b = data[kPropsSize + i];
    if (b != 0xFF) input->until_end_marker = 0;
    if (i < 4)
      input->left_low += b << (8 * i);
    else
      input->left_high += b << (8 * (i - 4));
  }
  input->cursor = data + kHeaderSize;
  input->remaining = static_cast<uint32_t>(length - kHeaderSize);
  return kDecoded;
}

static bool size_reached(const Input *input) {
  return input->left_low == 0 && input->left_high == 0;
}

static Outcome decode_steps(LzmaState *state, Input *input, int fd, int *decoder_result) {
  for (;;) {
    uint32_t chunk_size = kOutChunkSize;
    if (!input->until_end_marker && input->left_high == 0 &&
        input->left_low < static_cast<uint32_t>(kOutChunkSize))
      chunk_size = input->left_low;

    uint32_t consumed = 0;
    uint32_t produced = 0;
    *decoder_result = LzmaDecode(state, input->cursor, input->remaining, &consumed, g_OutBuffer,
                                 chunk_size, &produced);
    if (*decoder_result != 0) return kDataError;
    input->remaining -= consumed;
    input->cursor += consumed;

    if (fd != 0 && !MyWriteFileAndCheck(fd, g_OutBuffer, produced)) return kWriteFailed;

    if (input->left_low < produced) input->left_high -= 1;
    input->left_low -= produced;

    if (produced == 0)
      return !input->until_end_marker && !size_reached(input) ? kEndedEarly : kDecoded;
    if (!input->until_end_marker && size_reached(input)) return kDecoded;
  }
}

static Outcome decode(const unsigned char *data, int32_t length, int fd, int *decoder_result) {
  Input input;
  Outcome outcome = read_header(data, length, &input);
  if (outcome != kDecoded) return outcome;

  LzmaState state;
  if (LzmaDecodeProperties(&state.props, data, kPropsSize) != 0) return kBadProperties;

  const size_t literal_probs = static_cast<size_t>(kLiteralProbCount)
                               << (state.props.lc + state.props.lp);
  const size_t prob_bytes = 2 * (static_cast<size_t>(kBaseProbCount) + literal_probs);
  // Both requests come before either is tested.
  state.probabilities = static_cast<uint16_t *>(malloc(prob_bytes));
  state.window = static_cast<unsigned char *>(malloc(state.props.dictSize));
  if (state.probabilities == nullptr || state.window == nullptr)
    outcome = kNoMemory;
  else {
    state.pendingLength = kPendingInit;
    outcome = decode_steps(&state, &input, fd, decoder_result);
  }
  free(state.probabilities);
  free(state.window);
  return outcome;
}

extern "C" int LZMADecodeData(const unsigned char *data, int32_t length, char *errorText, int fd) {
  int decoder_result = 0;
  Outcome outcome = decode(data, length, fd, &decoder_result);
  return report(outcome, decoder_result, errorText);
}
