// The embedded payload: the container lies between these two labels,
// placed in the read-only image by the build.
#ifndef PAYLOAD_PAYLOAD_H
#define PAYLOAD_PAYLOAD_H

#include <stdint.h>

extern "C" {
extern const unsigned char c_start[];
extern const unsigned char c_end[];
}

// The labels are two distinct objects, so their distance is taken from
// their addresses as integers; subtracting the pointers is undefined. The
// build keeps the span below 2 GiB, so the count fits.
inline int32_t payload_length() {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(c_end) -
                              reinterpret_cast<uintptr_t>(c_start));
}

#endif
