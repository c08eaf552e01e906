// Wayland's row of the window systems: the compositor WAYLAND_SOCKET or
// WAYLAND_DISPLAY names, reached with libwayland (connection.h), its
// windows (window.h).
#include "wayland/system.h"

#include <cstdio>
#include <cstdlib>

#include "wayland/connection.h"
#include "wayland/window.h"

namespace wayland {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

bool Named() { return IsSet("WAYLAND_DISPLAY") || std::getenv("WAYLAND_SOCKET") != nullptr; }

// Whether libwayland can find a compositor: a descriptor it was given
// (WAYLAND_SOCKET), a socket in XDG_RUNTIME_DIR, or one an absolute
// WAYLAND_DISPLAY names.
bool Findable(char* why, std::size_t size) {
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  if (std::getenv("WAYLAND_SOCKET") != nullptr || IsSet("XDG_RUNTIME_DIR") || (socket != nullptr && socket[0] == '/')) {
    return true;
  }
  std::snprintf(why, size, "XDG_RUNTIME_DIR is not set, so no Wayland display can be found");
  return false;
}

bool WhyNotMade(char* why, std::size_t size) {
  if (Lost()) {
    UnreachableWhy(true, why, size);
    return true;
  }
  return ConfigureNeverCame(why, size);
}

}  // namespace

constinit const windowing::System kWindowSystem = {
    .name = "wayland",
    .Named = Named,
    .Findable = Findable,
    .needs = nullptr,
    .Connect = Connect,
    .MakeWindow = MakeWindow,
    .WhyNotMade = WhyNotMade,
    .Pump = Pump,
    .NextEvent = NextEvent,
    .Lost = Lost,
    .Disconnect = Disconnect,
};

}  // namespace wayland
