// The labels that the installer's build places around its payload; the
// unit tests never decode, so one byte stands in for the container.
#include "payload/payload.h"

extern "C" {
const unsigned char c_start[1] = {0};
const unsigned char c_end[1] = {0};
}
