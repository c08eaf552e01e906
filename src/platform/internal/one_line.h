// The platform's own words on stderr: one line, after the program's name,
// said once.
#pragma once

#include <cstddef>

namespace platform {

// The name the program was started by (its file name), as lines begin with it.
const char* ProgramName();

// Writes `size` bytes to stderr only if it takes them now: stderr may be a
// pipe or a socket that nobody reads, and a line that would wait for its
// reader is dropped, so that no exit waits for one. Async-signal-safe.
void WriteNow(const char* text, std::size_t size);

// Says the line that `format` makes on stderr (as WriteNow writes), after
// the program's name and a colon, unless `said` is already true; sets it.
void SayOnce(bool& said, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace platform
