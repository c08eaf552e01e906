// Stderr on /dev/null for a while: the libraries under the window layer
// (Xlib, libxcb, libwayland) print their own lines about a display that
// refuses, lacks an extension or cannot be found, where the window layer
// says what happened in its one line.
#pragma once

namespace win32 {

// While one exists, descriptor 2 is /dev/null; it is put back when it goes.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace win32
