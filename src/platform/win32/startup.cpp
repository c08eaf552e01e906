// The start-up: what the language runtime does on the platform before and
// after WinMain. It computes WinMain's arguments, calls it on the first
// thread, and ends the process with its result (the shell sees the low
// eight bits, so E_FAIL becomes 5).
#include <windows.h>

#include <string>

#include "process/signals.h"
#include "win32/command_line.h"
#include "win32/video.h"

int main(int argc, char** argv) {
  process::PrepareProcess();
  std::string line = win32::CommandLine(argc, argv);
  win32::SetCommandLine(line.data());

  STARTUPINFOA startup{};
  GetStartupInfoA(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;

  // WinMain's part of the line points into the line itself, as on the platform.
  char* arguments = line.data() + (win32::ArgumentsOf(line.c_str()) - line.c_str());
  const int result = WinMain(GetModuleHandleA(nullptr), nullptr, arguments, show);

  win32::ShutDown();
  win32::SetCommandLine(nullptr);
  return result;
}
