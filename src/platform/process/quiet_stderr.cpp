// Stderr on /dev/null for a while, and back.
#include "process/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

namespace process {

namespace {

constinit int saved = -1;  // the real stderr while it is quiet

}  // namespace

QuietStderr::QuietStderr() {
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0) {
    return;
  }
  if (saved < 0) {
    saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved >= 0) {
      dup2(nowhere, 2);
      quieted_ = true;
    }
  }
  close(nowhere);
}

QuietStderr::~QuietStderr() {
  if (quieted_) {
    Lift();
  }
}

void QuietStderr::Lift() {
  if (saved >= 0) {
    dup2(saved, 2);
    close(saved);
    saved = -1;
  }
}

}  // namespace process
