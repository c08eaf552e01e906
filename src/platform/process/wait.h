// The one way the layer waits: a poll on a window system's descriptor and on
// the close signals' one, until a deadline. Every wait of the layer (a
// connection's set-up, a reply, a round trip, a released image, the
// compositor's events) is this one, so each has an end and a close signal
// ends it at once.
#pragma once

#include <chrono>

namespace process {

// When a wait gives up. A deadline of no limit never passes.
class Deadline {
 public:
  // `milliseconds` from now; a negative count: no limit.
  static Deadline In(int milliseconds);
  static Deadline Now() { return In(0); }
  // What is left of it for poll: 0 once it passed, -1 for no limit.
  int MillisecondsLeft() const;
  bool Passed() const { return MillisecondsLeft() == 0; }

 private:
  std::chrono::steady_clock::time_point at_{};
  bool limited_ = true;
};

enum class Ready {
  Yes,       // `fd` is ready for what was asked, or hung up or failed (reading finds out)
  TimedOut,  // the deadline passed first
  Closing,   // a close signal came, before or during the wait
};

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT), the deadline
// passes or a close signal comes. A signal that interrupts the poll does not
// end the wait; one that asks the program to close does, at once.
Ready WaitFor(int fd, short events, const Deadline& deadline);

}  // namespace process
