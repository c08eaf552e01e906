// The layer's one wait: see the header.
#include "process/wait.h"

#include <poll.h>

#include "process/signals.h"

namespace process {

Deadline Deadline::In(int milliseconds) {
  Deadline deadline;
  deadline.limited_ = milliseconds >= 0;
  deadline.at_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds >= 0 ? milliseconds : 0);
  return deadline;
}

int Deadline::MillisecondsLeft() const {
  if (!limited_) {
    return -1;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - std::chrono::steady_clock::now());
  // The cast drops fractions: with 0.9 ms left this gives 0, and the deadline already counts as
  // passed.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Ready WaitFor(int fd, short events, const Deadline& deadline) {
  for (;;) {
    if (CloseAsked()) {
      return Ready::Closing;
    }
    pollfd fds[2] = {{fd, events, 0}, {CloseSignalDescriptor(), POLLIN, 0}};
    // Taken afresh each turn, so a poll that a signal cut short goes on with what remains, not the
    // full time.
    const int left = deadline.MillisecondsLeft();
    const int count = poll(fds, fds[1].fd >= 0 ? 2 : 1, left);
    // Asked before `fd`'s result is looked at, so closing wins when both came during one poll.
    if (CloseAsked()) {
      return Ready::Closing;
    }
    if (count > 0 && fds[0].revents != 0) {
      return Ready::Yes;
    }
    // A poll given 0 ms is the last, even if interrupted; one that fails with time left is tried
    // again.
    if (left == 0 || (count == 0 && deadline.Passed())) {
      return Ready::TimedOut;
    }
  }
}

}  // namespace process
