// Runs the launcher's decode driver on a .lzma file, without the launcher.
//
//   bench_lzma_decode [-p BYTES] FILE      decode only (descriptor 0: nothing written)
//   bench_lzma_decode [-p BYTES] FILE -    decode to standard output
//
// -p asks for a pipe of BYTES on standard output, to see what the pipe's
// size costs (Linux only).
//
// The file is mapped read-only, so the driver reads the container in place
// as it reads the payload in the launcher's image.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "payload/decoder.h"

static int usage() {
  fputs("usage: bench_lzma_decode [-p BYTES] FILE [-]\n", stderr);
  return 2;
}

static int resizePipe(int fd, long bytes) {
#ifdef F_SETPIPE_SZ
  if (fcntl(fd, F_SETPIPE_SZ, (int)bytes) >= 0) return 0;
  perror("F_SETPIPE_SZ");
#else
  (void)fd;
  (void)bytes;
  fputs("bench_lzma_decode: -p needs Linux\n", stderr);
#endif
  return 1;
}

int main(int argc, char **argv) {
  long pipeBytes = 0;
  if (argc > 2 && strcmp(argv[1], "-p") == 0) {
    char *end = nullptr;
    pipeBytes = strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || pipeBytes <= 0 || pipeBytes > INT32_MAX) return usage();
    argc -= 2;
    argv += 2;
  }
  if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "-") != 0)) return usage();
  int out = argc == 3 ? 1 : 0;
  if (pipeBytes != 0 && out == 0) return usage();
  if (pipeBytes != 0 && resizePipe(out, pipeBytes) != 0) return 1;

  int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(argv[1]);
    return 1;
  }
  if (st.st_size <= 0 || st.st_size > INT32_MAX) {
    fprintf(stderr, "%s: size %lld is outside 1..2^31-1\n", argv[1], (long long)st.st_size);
    return 1;
  }
  void *data = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (data == MAP_FAILED) {
    perror("mmap");
    return 1;
  }

  char errorText[kErrorTextSize];
  memset(errorText, 0, sizeof errorText);
  int result = LZMADecodeData((const unsigned char *)data, (int32_t)st.st_size, errorText, out);
  munmap(data, (size_t)st.st_size);
  if (result != 0) {
    fprintf(stderr, "%s: decoding failed%s\n", argv[1], errorText);
    return 1;
  }
  return 0;
}
