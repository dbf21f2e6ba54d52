// The embedded payload: the container lies between these two labels,
// placed in the read-only image by the build.
#ifndef PAYLOAD_PAYLOAD_H
#define PAYLOAD_PAYLOAD_H

extern "C" {
extern const unsigned char c_start[];
extern const unsigned char c_end[];
}

#endif
