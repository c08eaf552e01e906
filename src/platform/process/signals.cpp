// The process and its signals: see the header.
#include "process/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "internal/one_line.h"

namespace process {

namespace {

constinit volatile std::sig_atomic_t closeSignal = 0;

// While the connection is being made, nothing is there to close yet, and a
// server that accepted but never answers would keep the program waiting;
// likewise in the calls the window system can hold (a map a frozen window
// manager never lets through, a destroy on a stopped server): a close
// signal then ends the process at once, with the same code as later.
constinit volatile std::sig_atomic_t waitsUnderway = 0;

// Once a close signal came, it stands: the calls the window system can hold
// end the process at once rather than begin.
constinit volatile std::sig_atomic_t closeAsked = 0;

// Written to by the close signals' handler, so that a wait on the window
// system's descriptor can wait on this one too and end at once.
constinit int closePipe[2] = {-1, -1};

extern "C" void OnCloseSignal(int) {
  if (waitsUnderway != 0) {
    _exit(0);
  }
  closeSignal = 1;
  closeAsked = 1;
  if (closePipe[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(closePipe[1], &byte, 1);  // full: it is readable already
    errno = saved;
  }
}

constinit bool closeSignalsInstalled = false;

}  // namespace

void InstallCloseSignals() {
  if (closeSignalsInstalled) {
    return;
  }
  closeSignalsInstalled = true;
  if (closePipe[0] < 0 && pipe2(closePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    closePipe[0] = closePipe[1] = -1;  // waits then end on their timeouts only
  }
  struct sigaction action = {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : std::array<int, 3>{SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
}

void PrepareProcess() {
  // A descriptor 0, 1 or 2 that the caller closed would be taken by the
  // next file or connection opened, and our one line would go into it.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = open("/dev/null", O_RDWR);
      if (opened != fd && opened >= 0) {
        close(opened);
      }
    }
  }
  // A line written to a pipe whose reader is gone fails; it does not end us.
  std::signal(SIGPIPE, SIG_IGN);
  InstallCloseSignals();
}

SignalEndsWait::SignalEndsWait() {
  waitsUnderway = waitsUnderway + 1;
  if (closeAsked != 0) {
    _exit(0);  // asked to close before the wait began: it may never end
  }
}

SignalEndsWait::~SignalEndsWait() { waitsUnderway = waitsUnderway - 1; }

bool TakeCloseSignal() {
  if (closeSignal == 0) {
    return false;
  }
  closeSignal = 0;
  return true;
}

bool CloseAsked() { return closeAsked != 0; }

int CloseSignalDescriptor() { return closePipe[0]; }

}  // namespace process
