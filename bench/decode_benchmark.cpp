// Decoding speed of the launcher's decode driver on an in-memory container,
// in decoded bytes per second, beside the LZMA SDK's own loop as a baseline.
//
//   bench_decode [benchmark flags] [CONTAINER]
//
// Without CONTAINER it uses the sample that the build made.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "payload/decoder.h"

#define LzmaDecode SdkLzmaDecode
#include "LzmaDec.h"
#undef LzmaDecode

namespace {

std::vector<unsigned char> g_container;
int64_t g_decodedSize = 0;
bool g_failed = false;

// Benchmark reports a skipped run but still exits 0; the smoke test needs
// the failure in the exit status.
void fail(benchmark::State &state, const char *why) {
  g_failed = true;
  state.SkipWithError(why);
}

bool load(const char *path) {
  std::ifstream in(path, std::ios::binary);
  g_container.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return false;
  return g_container.size() > 13;
}

int decode(int fd) {
  char errorText[kErrorTextSize];
  memset(errorText, 0, sizeof errorText);
  int result = LZMADecodeData(g_container.data(), (int32_t)g_container.size(), errorText, fd);
  if (result != 0) fprintf(stderr, "decoding failed%s\n", errorText);
  return result;
}

// Decodes once into a scratch file to learn the decoded size and to make
// sure that the container decodes at all.
bool measureDecodedSize() {
  FILE *scratch = tmpfile();
  if (scratch == nullptr) return false;
  struct stat st;
  bool ok = decode(fileno(scratch)) == 0 && fstat(fileno(scratch), &st) == 0;
  fclose(scratch);
  if (ok) g_decodedSize = st.st_size;
  return ok && g_decodedSize > 0;
}

void report(benchmark::State &state) {
  state.SetBytesProcessed(state.iterations() * g_decodedSize);
  state.counters["container_bytes"] = (double)g_container.size();
}

// Descriptor 0: every step is decoded, nothing is written.
void BM_DriverDecodeOnly(benchmark::State &state) {
  for (auto _ : state) {
    if (decode(0) != 0) {
      fail(state, "decoding failed");
      return;
    }
  }
  report(state);
}
BENCHMARK(BM_DriverDecodeOnly)->Unit(benchmark::kMillisecond);

// One write per chunk into a sink that costs nothing else.
void BM_DriverToDevNull(benchmark::State &state) {
  int fd = open("/dev/null", O_WRONLY);
  if (fd < 0) {
    fail(state, "cannot open /dev/null");
    return;
  }
  for (auto _ : state) {
    if (decode(fd) != 0) {
      fail(state, "decoding failed");
      break;
    }
  }
  close(fd);
  report(state);
}
BENCHMARK(BM_DriverToDevNull)->Unit(benchmark::kMillisecond);

// Asks for a pipe of the given size; 0 keeps the system's default.
bool resizePipe(int fd, int64_t bytes) {
  if (bytes == 0) return true;
#ifdef F_SETPIPE_SZ
  return fcntl(fd, F_SETPIPE_SZ, (int)bytes) >= 0;
#else
  (void)fd;
  return false;
#endif
}

// Into a pipe, drained in tar's 10240-byte records by another thread, as
// the archive tool drains it in a run. The argument is the pipe's size,
// 0 for the default one that the launcher gets.
void BM_DriverToPipe(benchmark::State &state) {
  for (auto _ : state) {
    int ends[2];
    if (pipe(ends) != 0) {
      fail(state, "pipe failed");
      return;
    }
    if (!resizePipe(ends[1], state.range(0))) {
      close(ends[0]);
      close(ends[1]);
      fail(state, "cannot resize the pipe");
      return;
    }
    std::thread reader([fd = ends[0]] {
      static char record[10240];
      while (read(fd, record, sizeof record) > 0) {
      }
    });
    int result = decode(ends[1]);
    close(ends[1]);
    reader.join();
    close(ends[0]);
    if (result != 0) {
      fail(state, "decoding failed");
      return;
    }
  }
  report(state);
}
BENCHMARK(BM_DriverToPipe)->Arg(0)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void *sdkAlloc(void *, size_t size) { return malloc(size); }
void sdkFree(void *, void *address) { free(address); }
ISzAlloc g_sdkAlloc = {sdkAlloc, sdkFree};

// The SDK's decoder driven directly in 32 KiB steps, with the same window
// and no adapter: the floor for the driver's own cost.
void BM_SdkDecodeToBuf(benchmark::State &state) {
  static unsigned char out[kOutChunkSize];
  const unsigned char *header = g_container.data();
  for (auto _ : state) {
    CLzmaDec dec;
    LzmaDec_Construct(&dec);
    if (LzmaDec_Allocate(&dec, header, LZMA_PROPS_SIZE, &g_sdkAlloc) != SZ_OK) {
      fail(state, "cannot allocate the decoder");
      return;
    }
    LzmaDec_Init(&dec);
    const unsigned char *in = header + 13;
    SizeT inLeft = g_container.size() - 13;
    int64_t total = 0;
    for (;;) {
      SizeT outLen = sizeof out;
      SizeT inLen = inLeft;
      ELzmaStatus status;
      SRes res = LzmaDec_DecodeToBuf(&dec, out, &outLen, in, &inLen, LZMA_FINISH_ANY, &status);
      in += inLen;
      inLeft -= inLen;
      total += (int64_t)outLen;
      if (res != SZ_OK || status == LZMA_STATUS_FINISHED_WITH_MARK || outLen == 0) break;
    }
    LzmaDec_Free(&dec, &g_sdkAlloc);
    benchmark::DoNotOptimize(total);
    if (total != g_decodedSize) {
      fail(state, "the SDK decoded another size");
      return;
    }
  }
  report(state);
}
BENCHMARK(BM_SdkDecodeToBuf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  const char *path = argc > 1 ? argv[1] : BENCH_SAMPLE_CONTAINER;
  if (argc > 2 || !load(path)) {
    fprintf(stderr, "usage: bench_decode [benchmark flags] [CONTAINER]\ncannot read %s\n", path);
    return 2;
  }
  if (!measureDecodedSize()) {
    fprintf(stderr, "%s does not decode\n", path);
    return 1;
  }
  benchmark::AddCustomContext("container", path);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? 1 : 0;
}
