// The platform's one-line messages: see the header.
#include "internal/one_line.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace platform {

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
  std::fprintf(stderr, "%s: %s\n", ProgramName(), text);
}

}  // namespace platform
