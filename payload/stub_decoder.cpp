// Placeholder decoder until the real one lands.
#include "payload/decoder.h"
extern "C" {
const char *kCantReadMessage = "Can not read input file";
const char *kCantWriteMessage = "Can not write output file";
const char *kCantAllocateMessage = "Can not allocate memory";
int LZMADecodeData(const unsigned char *, int32_t, char *, int) { return 1; }
}
