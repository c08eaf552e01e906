// The start-up: what the language runtime does on the platform before and
// after WinMain. It computes WinMain's arguments, calls it on the first
// thread, and ends the process with its result (the shell sees the low
// eight bits, so E_FAIL becomes 5).
#include <windows.h>

#include <cstdlib>

#include "process/signals.h"
#include "win32/command_line.h"
#include "win32/video.h"

int main(int argc, char** argv) {
  process::PrepareProcess();
  char* line = win32::CommandLine(argc, argv);
  if (line == nullptr) {
    // Nothing is made yet: the program ends as any start-up that cannot open
    // its window does.
    win32::ReportCannotOpen("no memory is left");
    return E_FAIL;
  }
  win32::SetCommandLine(line);

  STARTUPINFOA startup{};
  GetStartupInfoA(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;

  // WinMain's part of the line points into the line itself, as on the platform.
  char* arguments = line + (win32::ArgumentsOf(line) - line);
  const int result = WinMain(GetModuleHandleA(nullptr), nullptr, arguments, show);

  win32::ShutDown();
  win32::SetCommandLine(nullptr);
  std::free(line);
  return result;
}
