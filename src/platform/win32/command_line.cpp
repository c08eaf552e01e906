// Building the command line and finding WinMain's part of it.
#include "win32/command_line.h"

namespace win32 {

std::string CommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i > 0) {
      line += ' ';
    }
    line += arg.find_first_of(" \t") != std::string::npos ? '"' + arg + '"' : arg;
  }
  return line;
}

const char* ArgumentsOf(const char* line) {
  const char* p = line;
  if (*p == '"') {
    // A quoted name ends at the closing quote, blanks and all.
    ++p;
    while (*p != '\0' && *p != '"') {
      ++p;
    }
    if (*p == '"') {
      ++p;
    }
  } else {
    while (static_cast<unsigned char>(*p) > ' ') {
      ++p;
    }
  }
  while (*p != '\0' && static_cast<unsigned char>(*p) <= ' ') {
    ++p;
  }
  return p;
}

}  // namespace win32
