// Extraction: the payload decoded into a pipe that the system's tar reads
// in the workspace.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "launcher/launcher.h"
#include "messages/messages.h"
#include "payload/decoder.h"
#include "payload/payload.h"

static const char *const kTarArgs[4] = {"tar", "-xf", "-", nullptr};
static const int kTarKeep[3] = {0, 1, 2};
// tar reads nothing before this, and so the decoder waits on a full pipe.
static const unsigned kTarDelaySeconds = 10;

// Both ends clear of 0, 1 and 2, which the child redirects.
static int open_pipe(int ends[2]) {
  if (open_pipe_above_stdio(ends) != 0) return -1;
  enlarge_pipe(ends[1]);
  return 0;
}

// open may hand back target itself when it was closed; then it stays.
static void null_onto(int target) {
  const int fd = open("/dev/null", O_WRONLY);
  if (fd < 0 || fd == target) return;
  dup2(fd, target);
  close(fd);
}

[[noreturn]] static void run_tar(const int ends[2]) {
  sleep(kTarDelaySeconds);
  char *args[4];
  int keep[3];
  memcpy(args, kTarArgs, sizeof args);
  memcpy(keep, kTarKeep, sizeof keep);
  null_onto(2);
  dup2(ends[0], 0);
  null_onto(1);
  close(ends[0]);
  close(ends[1]);
  close_other_fds(keep, 3);
  exec_or_die("tar", args);
}

// A broken pipe is a failed write here, not a death that skips the
// clean-up; the children keep the inherited disposition.
static int decode_into(int fd) {
  struct sigaction ignore = {}, inherited;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &inherited);
  char errorText[kErrorTextSize];
  memset(errorText, 0, sizeof errorText);
  arm_wake_fd(fd);
  const int result = LZMADecodeData(c_start, payload_length(), errorText, fd);
  disarm_wake_fd();
  sigaction(SIGPIPE, &inherited, nullptr);
  return result;
}

int extract_payload(void) {
  int ends[2];
  if (open_pipe(ends) != 0) return 1;
  fprintf(stdout, "\n%s\n\n", MSG(ST_LZMA_INFO01));
  // Out before anything that tar or the script print; the children never
  // flush, so it is written once.
  fflush(stdout);
  // The child's delay starts after this reading, and only SIGINT, which
  // ends the child, can cut it short: before this moment tar has not begun.
  struct timespec tar_busy_from;
  clock_gettime(CLOCK_MONOTONIC, &tar_busy_from);
  tar_busy_from.tv_sec += kTarDelaySeconds;
  const pid_t pid = start_child();
  if (pid == 0) run_tar(ends);
  exit_if_interrupted();
  if (pid < 0) return 1;
  close(ends[0]);
  const int result = decode_into(ends[1]);
  // tar's end of input, also after an interrupt has stopped the decode;
  // then the wait ends the run once tar has had its time.
  close(ends[1]);
  int status;
  wait_busy_child(pid, &status, &tar_busy_from);
  return result == 0 ? 0 : 1;
}
