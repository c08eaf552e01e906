// Stderr on /dev/null for a while: the libraries under the window layer
// (Xlib, libxcb, libwayland) print their own lines about a display that
// refuses, lacks an extension or cannot be found, where the window layer
// says what happened in its one line.
#pragma once

namespace process {

// While one exists, descriptor 2 is /dev/null; it is put back when it goes.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  // Puts stderr back at once, for a line of ours that must be seen before
  // the process ends (from a handler called inside the quiet stretch).
  static void Lift();

 private:
  bool quieted_ = false;  // this one put stderr on /dev/null (an inner one does nothing)
};

}  // namespace process
