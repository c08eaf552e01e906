// The window systems in the order they are tried: the tests' in-memory
// windows (only where a test program links them: tests/support), X11, then
// Wayland. Under a Wayland session that offers XWayland both are named, and
// X11 is the one taken, as the program has always chosen.
#include "wayland/system.h"
#include "windowing/system.h"
#include "x11/system.h"

namespace windowing {

// Defined by the tests' in-memory window system where a test links it; a
// null address in the program.
extern const System kMemoryWindowSystem __attribute__((weak));

namespace {

constinit const System* const kSystems[] = {&kMemoryWindowSystem, &x11::kWindowSystem, &wayland::kWindowSystem};

}  // namespace

std::span<const System* const> Systems() {
  return std::span(kSystems).subspan(&kMemoryWindowSystem == nullptr ? 1 : 0);
}

}  // namespace windowing
