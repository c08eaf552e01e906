// The platform's one-line messages: see the header.
#include "internal/one_line.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace platform {

void WriteNow(const char* text, std::size_t size) {
  // A socket is sent to without waiting; anything else is written once poll
  // finds room (a pipe with a free buffer takes a line this short whole, a
  // file or a terminal at once).
  if (send(2, text, size, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0 || errno != ENOTSOCK) {
    return;
  }
  pollfd writable{2, POLLOUT, 0};
  if (poll(&writable, 1, 0) == 1 && (writable.revents & POLLOUT) != 0) {
    [[maybe_unused]] const ssize_t written = write(2, text, size);
  }
}

const char* ProgramName() {
#if defined(__GLIBC__)
  return program_invocation_short_name;
#else
  return "hills";
#endif
}

void SayOnce(bool& said, const char* format, ...) {
  if (said) {
    return;
  }
  said = true;
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  char line[600];
  const int size = std::snprintf(line, sizeof line, "%s: %s\n", ProgramName(), text);
  if (size > 0) {
    // A line cut short still ends with its newline.
    const std::size_t length =
        static_cast<std::size_t>(size) < sizeof line ? static_cast<std::size_t>(size) : sizeof line - 1;
    line[length - 1] = '\n';
    WriteNow(line, length);
  }
}

}  // namespace platform
