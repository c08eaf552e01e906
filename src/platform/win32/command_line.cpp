// Building the command line and finding WinMain's part of it.
#include "win32/command_line.h"

#include <cstdlib>
#include <cstring>

namespace win32 {

namespace {

bool NeedsQuotes(const char* arg) { return std::strpbrk(arg, " \t") != nullptr; }

}  // namespace

char* CommandLine(int argc, const char* const* argv) {
  // Measured first and written into one block: with no memory left for it,
  // the start-up is told so instead of meeting an exception it cannot throw.
  std::size_t size = 1;
  for (int i = 0; i < argc; ++i) {
    size += (i > 0 ? 1 : 0) + std::strlen(argv[i]) + (NeedsQuotes(argv[i]) ? 2 : 0);
  }
  auto* line = static_cast<char*>(std::malloc(size));
  if (line == nullptr) {
    return nullptr;
  }
  char* end = line;
  for (int i = 0; i < argc; ++i) {
    const bool quoted = NeedsQuotes(argv[i]);
    if (i > 0) {
      *end++ = ' ';
    }
    if (quoted) {
      *end++ = '"';
    }
    const std::size_t length = std::strlen(argv[i]);
    std::memcpy(end, argv[i], length);
    end += length;
    if (quoted) {
      *end++ = '"';
    }
  }
  *end = '\0';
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
