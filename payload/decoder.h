// Payload decoder: streams an .lzma container into a file descriptor.
// The whole interface of the decoder in payload/.
#ifndef PAYLOAD_DECODER_H
#define PAYLOAD_DECODER_H

#include <stdint.h>

enum {
  kOutChunkSize = 32768,  // most bytes one decoding step delivers
  kErrorTextSize = 800,   // size of the caller's errorText buffer
};

extern "C" {

extern const char *kCantReadMessage;
extern const char *kCantWriteMessage;
extern const char *kCantAllocateMessage;

// Decodes the container at data (length bytes) into fd, chunk by chunk;
// fd 0 decodes without writing. Returns 0 on success, 1 on failure, after
// appending one failure text to errorText (which must have room for 36
// more bytes).
int LZMADecodeData(const unsigned char *data, int32_t length, char *errorText, int fd);

// Writes the whole chunk, going on after a short count or EINTR: returns
// length, 0 for an empty chunk, or -1 on an error.
int MyWriteFile(int fd, const void *data, uint32_t length);
// 1 when the whole chunk was written, an empty one included.
int MyWriteFileAndCheck(int fd, const void *data, uint32_t length);
int PrintError(char *errorText, const char *message);

}  // extern "C"

#endif
