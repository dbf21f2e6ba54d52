// LZMADecodeData on in-memory spans.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lzma_stream.h"
#include "payload/decoder.h"

namespace {

const std::string kReadText = "\nError: Can not read input file";
const std::string kPropsText = "\nError: Incorrect stream properties";
const std::string kAllocText = "\nError: Can not allocate memory";
const std::string kDataText = "\nDecoding error = 1\n";
const std::string kWriteText = "\nError: Can not write output file";

// The span ends right before an inaccessible page, so any read past it
// crashes the test.
class GuardedSpan {
 public:
  explicit GuardedSpan(const Bytes &bytes) {
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    mapped_ = (bytes.size() / page + 2) * page;
    base_ = (unsigned char *)mmap(NULL, mapped_, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    unsigned char *guard = base_ + mapped_ - page;
    mprotect(guard, page, PROT_NONE);
    data_ = guard - bytes.size();
    if (!bytes.empty()) memcpy(data_, bytes.data(), bytes.size());
  }
  ~GuardedSpan() { munmap(base_, mapped_); }
  GuardedSpan(const GuardedSpan &) = delete;
  GuardedSpan &operator=(const GuardedSpan &) = delete;
  const unsigned char *data() const { return data_; }

 private:
  unsigned char *base_;
  unsigned char *data_;
  size_t mapped_;
};

struct Decoded {
  int result;
  std::string text;
  Bytes out;
  std::vector<size_t> writes;  // the length of every write, in order
};

// A packet socket keeps each write a record of its own, so the test sees
// the chunks exactly as the driver wrote them.
Decoded decode(const Bytes &container, int32_t length, const std::string &before = "") {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) abort();
  Decoded run;
  std::thread reader([&] {
    std::vector<unsigned char> record(2 * kOutChunkSize);
    ssize_t n;
    while ((n = read(fds[0], record.data(), record.size())) > 0) {
      run.writes.push_back((size_t)n);
      run.out.insert(run.out.end(), record.begin(), record.begin() + n);
    }
  });
  GuardedSpan span(container);
  char errorText[kErrorTextSize] = {};
  memcpy(errorText, before.data(), before.size());
  run.result = LZMADecodeData(span.data(), length, errorText, fds[1]);
  run.text = errorText + before.size();
  EXPECT_EQ(std::string(errorText, before.size()), before) << "text before was changed";
  close(fds[1]);
  reader.join();
  close(fds[0]);
  return run;
}

Decoded decode(const Bytes &container, const std::string &before = "") {
  return decode(container, (int32_t)container.size(), before);
}

std::vector<size_t> chunksOf(size_t total) {
  std::vector<size_t> chunks(total / kOutChunkSize, (size_t)kOutChunkSize);
  if (total % kOutChunkSize != 0) chunks.push_back(total % kOutChunkSize);
  return chunks;
}

Bytes prefix(const Bytes &data, size_t n) { return Bytes(data.begin(), data.begin() + n); }

const Bytes &sample() {
  static const Bytes data = [] {
    Bytes d = textData(70000);
    Bytes r = randomData(40000, 7);
    d.insert(d.end(), r.begin(), r.end());
    return d;
  }();
  return data;
}

// ---- Header: nothing is read outside the span, nothing is written.

TEST(Header, ShortOrNegativeLengthIsUnreadable) {
  // Properties byte 0xFF too: the size field is looked at first.
  Bytes header = {0xFF, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (int32_t length : {INT32_MIN, -13, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
    SCOPED_TRACE(length);
    Bytes span = prefix(header, length > 0 ? (size_t)length : 0);
    Decoded run = decode(span, length);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.text, kReadText);
    EXPECT_TRUE(run.writes.empty());
  }
}

TEST(Header, PropertiesByte) {
  // 224 is lc 8, lp 4, pb 4: a stream really coded so decodes.
  Bytes widest = makeContainer(sample(), {.lc = 8, .lp = 4, .pb = 4});
  ASSERT_EQ(widest[0], 224);
  Decoded run = decode(widest);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.text, "");
  EXPECT_EQ(run.out, sample());

  for (unsigned char props : {225, 255}) {
    SCOPED_TRACE(props);
    Bytes container = makeContainer(sample(), {});
    container[0] = props;
    run = decode(container);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.text, kPropsText);
    EXPECT_TRUE(run.writes.empty());
  }
}

TEST(Header, HeaderOnlyIsADataError) {
  Bytes container = prefix(makeContainer(sample(), {}), 13);
  Decoded run = decode(container);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.text, kDataText);
  EXPECT_TRUE(run.writes.empty());
}

// ---- Given size and end marker.

TEST(Size, GivenSizeStopsThereInFullChunks) {
  const Bytes &data = sample();
  // Without an end marker the stream ends right after its last byte: any
  // step past the size runs out of input and fails.
  struct Case {
    size_t size;
    bool endMarker;
  };
  for (Case c : {Case{data.size(), false}, Case{data.size(), true}, Case{data.size() - 1, false},
                 Case{3 * kOutChunkSize, false}, Case{kOutChunkSize + 5, true}, Case{1, false}}) {
    SCOPED_TRACE(c.size);
    Decoded run = decode(makeContainer(data, {.endMarker = c.endMarker, .size = c.size}));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.text, "");
    EXPECT_EQ(run.writes, chunksOf(c.size));
    EXPECT_EQ(run.out, prefix(data, c.size));
  }
}

TEST(Size, ZeroSizeWritesNothing) {
  Bytes container = makeContainer(sample(), {.size = 0});
  // An fd that is not open: any write, even of 0 bytes, would fail.
  char errorText[kErrorTextSize] = {};
  EXPECT_EQ(LZMADecodeData(container.data(), (int32_t)container.size(), errorText, 987), 0);
  EXPECT_STREQ(errorText, "");
}

TEST(Size, ZeroSizeStillStartsTheDecoder) {
  // The first step reads the 5 range-coder bytes even for no output.
  Bytes container = prefix(makeContainer(sample(), {.size = 0}), 13 + 4);
  Decoded run = decode(container);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.text, kDataText);
}

TEST(Size, NoSizeRunsToTheEndMarker) {
  const Bytes &data = sample();
  Bytes container = makeContainer(data, {});
  Bytes trailing = randomData(3000, 99);
  Bytes padded = container;
  padded.insert(padded.end(), trailing.begin(), trailing.end());
  for (const Bytes *c : {&container, &padded}) {
    Decoded run = decode(*c);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.text, "");
    EXPECT_EQ(run.writes, chunksOf(data.size()));
    EXPECT_EQ(run.out, data);
  }
}

TEST(Size, NoSizeAndNoEndMarkerIsADataError) {
  const Bytes &data = sample();
  Decoded run = decode(makeContainer(data, {.endMarker = false}));
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.text, kDataText);
  // The full chunks before the input ran out were written; the last was not.
  EXPECT_EQ(run.writes, std::vector<size_t>(data.size() / kOutChunkSize, (size_t)kOutChunkSize));
  EXPECT_EQ(run.out, prefix(data, run.out.size()));
}

TEST(Size, SizeBeyondTheEndMarkerFailsWithoutText) {
  const Bytes &data = sample();
  Decoded run = decode(makeContainer(data, {.size = data.size() + 1}));
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.text, "");
  EXPECT_EQ(run.out, data);
}

TEST(Size, SevenFFBytesAreASize) {
  const Bytes &data = sample();
  // A huge size either way: the end marker comes first, so this fails.
  for (int other : {0, 7}) {
    SCOPED_TRACE(other);
    Bytes container = makeContainer(data, {});
    container[5 + other] = 0xFE;
    Decoded run = decode(container);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.text, "");
    EXPECT_EQ(run.out, data);
  }
}

TEST(Size, HighHalfKeepsTheCountGoing) {
  const Bytes &data = sample();
  Bytes container = makeContainer(data, {});
  // 2^32 + 5: not 5; decoding runs on past the low half.
  const unsigned char field[8] = {5, 0, 0, 0, 1, 0, 0, 0};
  setSizeField(&container, field);
  Decoded run = decode(container);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.text, "");
  EXPECT_EQ(run.out, data);
}

// ---- Dictionary window.

TEST(Window, StoredZeroMeansOneByte) {
  // A run of one byte needs only distance 1; anything further is out of a
  // one-byte window and must be refused, not read out of bounds.
  Bytes run1(100000, 'a');
  struct Case {
    const Bytes *data;
    int result;
  };
  for (Case c : {Case{&run1, 0}, Case{&sample(), 1}}) {
    Bytes container = makeContainer(*c.data, {});
    container[1] = container[2] = container[3] = container[4] = 0;
    Decoded run = decode(container);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.text, c.result == 0 ? "" : kDataText);
    if (c.result == 0) {
      EXPECT_EQ(run.out, *c.data);
    }
  }
}

TEST(Window, TooSmallWindowIsADataError) {
  // The second half copies from 50000 bytes back; the header claims 4096.
  Bytes half = randomData(50000, 3);
  Bytes twice = half;
  twice.insert(twice.end(), half.begin(), half.end());
  Bytes container = makeContainer(twice, {.dictSize = 1 << 20});
  const unsigned char dict4096[4] = {0x00, 0x10, 0x00, 0x00};
  memcpy(container.data() + 1, dict4096, 4);
  Decoded run = decode(container);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.text, kDataText);
  EXPECT_EQ(run.out, prefix(twice, run.out.size()));
}

// ---- Writes.

TEST(Write, FailedWriteStopsDecoding) {
  Bytes container = makeContainer(sample(), {});
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  char errorText[kErrorTextSize] = {};
  EXPECT_EQ(LZMADecodeData(container.data(), (int32_t)container.size(), errorText, fd), 1);
  EXPECT_EQ(std::string(errorText), kWriteText);
  close(fd);
}

TEST(Write, WriteThatCannotGoOnIsAFailure) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // A one-page non-blocking pipe takes part of a 32768-byte chunk, then
  // refuses the rest with EAGAIN.
  ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  Bytes container = makeContainer(sample(), {});
  char errorText[kErrorTextSize] = {};
  EXPECT_EQ(LZMADecodeData(container.data(), (int32_t)container.size(), errorText, fds[1]), 1);
  EXPECT_EQ(std::string(errorText), kWriteText);
  // What the write took is the start of the data; no further step wrote.
  Bytes got(8192);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  ssize_t n = read(fds[0], got.data(), got.size());
  EXPECT_EQ(n, 4096);
  got.resize(n > 0 ? (size_t)n : 0);
  EXPECT_EQ(got, prefix(sample(), got.size()));
  close(fds[0]);
  close(fds[1]);
}

TEST(Write, FdZeroDecodesWithoutWriting) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Non-blocking, so that a stray write cannot hang the test on a full pipe.
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  int saved = dup(0);
  ASSERT_EQ(dup2(fds[1], 0), 0);
  struct Case {
    Bytes container;
    int result;
    std::string text;
  };
  std::vector<Case> cases = {
      {makeContainer(sample(), {}), 0, ""},
      {makeContainer(sample(), {.endMarker = false}), 1, kDataText},
      {makeContainer(sample(), {.size = sample().size() + 1}), 1, ""},
  };
  for (const Case &c : cases) {
    char errorText[kErrorTextSize] = {};
    EXPECT_EQ(LZMADecodeData(c.container.data(), (int32_t)c.container.size(), errorText, 0),
              c.result);
    EXPECT_EQ(std::string(errorText), c.text);
  }
  dup2(saved, 0);
  close(saved);
  close(fds[1]);
  char byte;
  EXPECT_EQ(read(fds[0], &byte, 1), 0) << "something was written to fd 0";
  close(fds[0]);
}

TEST(Write, EmptyChunkOrRealError) {
  int read_only = open("/dev/null", O_RDONLY);
  ASSERT_GE(read_only, 0);
  EXPECT_EQ(MyWriteFile(987, "x", 0), 0);
  EXPECT_EQ(MyWriteFileAndCheck(987, "x", 0), 1);
  for (int fd : {987, read_only}) {
    EXPECT_EQ(MyWriteFile(fd, "x", 1), -1) << fd;
    EXPECT_EQ(MyWriteFileAndCheck(fd, "x", 1), 0) << fd;
  }
  // -1 read as an int is also 0xFFFFFFFF read as a length.
  EXPECT_EQ(MyWriteFileAndCheck(987, "x", 0xFFFFFFFFu), 0);
  close(read_only);
}

void noteSignal(int) {}

// True once the thread sleeps in the kernel, here in its blocked write.
bool sleeping(pid_t tid) {
  std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
  char text[512] = {};
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  const char *state = n > 0 ? strrchr(text, ')') : nullptr;
  return state != nullptr && state[1] == ' ' && state[2] == 'S';
}

// A caught signal (as a stop and continue does) ends a write blocked on a
// full pipe early: as a short count when part of the chunk went in, as
// EINTR when none did. The whole chunk must still arrive, in order.
TEST(Write, WholeChunkDespiteInterruptedWrites) {
  struct sigaction action = {}, saved;
  action.sa_handler = noteSignal;  // no SA_RESTART
  sigaction(SIGUSR1, &action, &saved);
  const Bytes chunk = randomData(kOutChunkSize, 3);
  for (size_t room : {size_t{4096}, size_t{0}}) {
    SCOPED_TRACE("room in the pipe: " + std::to_string(room));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int capacity = fcntl(fds[1], F_SETPIPE_SZ, 65536);
    ASSERT_EQ(capacity, 65536);
    const Bytes filler(static_cast<size_t>(capacity) - room, 0x5a);
    ASSERT_EQ(write(fds[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    const pid_t writer = gettid();
    const pthread_t writer_thread = pthread_self();
    Bytes got;
    std::thread reader([&] {
      while (!sleeping(writer)) usleep(1000);
      pthread_kill(writer_thread, SIGUSR1);
      // The write resumes and blocks again on the still full pipe.
      usleep(20000);
      while (!sleeping(writer)) usleep(1000);
      Bytes buffer(65536);
      ssize_t n;
      while ((n = read(fds[0], buffer.data(), buffer.size())) > 0)
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    });
    const int written = MyWriteFile(fds[1], chunk.data(), kOutChunkSize);
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_EQ(written, kOutChunkSize);
    ASSERT_EQ(got.size(), filler.size() + chunk.size());
    EXPECT_EQ(Bytes(got.begin() + static_cast<long>(filler.size()), got.end()), chunk);
  }
  sigaction(SIGUSR1, &saved, nullptr);
}

// ---- Failure texts.

TEST(ErrorText, AppendedAfterExistingText) {
  const std::string before = "earlier text";
  struct Case {
    Bytes container;
    std::string text;
  };
  Bytes badProps = makeContainer(sample(), {});
  badProps[0] = 225;
  std::vector<Case> cases = {
      {Bytes(3, 0), kReadText},
      {badProps, kPropsText},
      {makeContainer(sample(), {.endMarker = false}), kDataText},
  };
  for (const Case &c : cases) {
    Decoded run = decode(c.container, before);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.text, c.text);
  }
}

TEST(ErrorText, PrintErrorTakesTheMessageAsPlainText) {
  char errorText[kErrorTextSize] = "x";
  EXPECT_EQ(PrintError(errorText, "100% %s %n"), 1);
  EXPECT_STREQ(errorText, "x\nError: 100% %s %n");
}

TEST(ErrorText, WindowThatCannotBeAllocated) {
  Bytes container = makeContainer(sample(), {});
  container[1] = container[2] = container[3] = container[4] = 0xFF;
  // In a child, so that the lowered address-space limit stays there.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    struct rlimit limit = {1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &limit);
    char errorText[kErrorTextSize] = {};
    int result = LZMADecodeData(container.data(), (int32_t)container.size(), errorText, fds[1]);
    if (write(fds[1], errorText, strlen(errorText)) < 0) _exit(99);
    _exit(result);
  }
  close(fds[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)n);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(text, kAllocText);
}

}  // namespace
