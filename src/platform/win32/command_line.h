// The command line as the platform's start-up hands it to WinMain.
#pragma once

namespace win32 {

// The whole command line: the program's name, then the arguments, each
// after one blank and quoted when it holds blanks, in a block of its own
// (std::free gives it back); null when no memory is left for it.
char* CommandLine(int argc, const char* const* argv);
// What follows the program's name in `line`, with the leading characters of
// code 32 and below skipped.
const char* ArgumentsOf(const char* line);
// The line GetCommandLineA answers from now on (null: an empty one); the
// start-up sets it before WinMain and clears it after.
void SetCommandLine(char* line);

}  // namespace win32
