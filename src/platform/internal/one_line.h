// The platform's own words on stderr: one line, after the program's name,
// said once.
#pragma once

namespace platform {

// The name the program was started by (its file name), as lines begin with it.
const char* ProgramName();

// Says the line that `format` makes on stderr, after the program's name and
// a colon, unless `said` is already true; sets it.
void SayOnce(bool& said, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace platform
