// The start-up: what the language runtime does on the platform before and
// after WinMain. It computes WinMain's arguments, calls it on the first
// thread, and ends the process with its result (the shell sees the low
// eight bits, so E_FAIL becomes 5).
#include <windows.h>

#include <string>

#include "win32/video.h"

namespace win32 {
void SetCommandLine(LPSTR line);
}

namespace {

// The command line as the platform would hold it: the program's name,
// quoted when it holds blanks, then the arguments.
std::string CommandLine(int argc, char** argv) {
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

// What follows the program's name, leading characters of code 32 and below skipped.
char* Arguments(char* line) {
  char* p = line;
  if (*p == '"') {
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

}  // namespace

int main(int argc, char** argv) {
  std::string line = CommandLine(argc, argv);
  win32::SetCommandLine(line.data());

  STARTUPINFOA startup{};
  GetStartupInfoA(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;

  const int result = WinMain(GetModuleHandleA(nullptr), nullptr, Arguments(line.data()), show);

  win32::ShutDown();
  win32::SetCommandLine(nullptr);
  return result;
}
