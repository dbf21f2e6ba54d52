// The pipe to tar, made larger where the system can resize pipes: while
// tar creates many small files the decoder can then run further ahead.
#include <fcntl.h>

#include "launcher/launcher.h"

void enlarge_pipe(int fd) {
#if defined(F_SETPIPE_SZ)
  // A refusal (above the system's limit, say) leaves the default size,
  // which works as well, only a little slower.
  static const int kPipeSize = INSTALLER_PIPE_SIZE;
  fcntl(fd, F_SETPIPE_SZ, kPipeSize);
#else
  (void)fd;
#endif
}
