// Stderr on /dev/null for a while, and back.
#include "win32/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

namespace win32 {

QuietStderr::QuietStderr() {
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0) {
    return;
  }
  saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (saved_ >= 0) {
    dup2(nowhere, 2);
  }
  close(nowhere);
}

QuietStderr::~QuietStderr() {
  if (saved_ >= 0) {
    dup2(saved_, 2);
    close(saved_);
  }
}

}  // namespace win32
