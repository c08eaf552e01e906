// X11's row of the window systems: the display DISPLAY names, reached with
// libxcb on one connection (connection.h), its windows (window.h).
#include "x11/system.h"

#include <cstdio>
#include <cstdlib>

#include "x11/connection.h"
#include "x11/window.h"

namespace x11 {

namespace {

bool Named() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && display[0] != '\0';
}

// Where DISPLAY is not set, nothing more is to be said than that X11 needs it.
bool Findable(char*, std::size_t) { return Named(); }

bool WhyNotMade(char* why, std::size_t size) {
  if (!Lost()) {
    return false;
  }
  std::snprintf(why, size, "the X server went away while the window was being made");
  return true;
}

}  // namespace

constinit const windowing::System kWindowSystem = {
    .name = "x11",
    .Named = Named,
    .Findable = Findable,
    .needs = "DISPLAY",
    .Connect = Connect,
    .MakeWindow = MakeWindow,
    .WhyNotMade = WhyNotMade,
    .Pump = Pump,
    .NextEvent = NextEvent,
    .Lost = Lost,
    .Disconnect = Disconnect,
};

}  // namespace x11
