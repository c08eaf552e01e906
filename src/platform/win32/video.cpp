// Video start-up: chooses the window system, X11 (x11/) or Wayland
// (wayland/), both spoken to directly, connects to it, and watches the
// connection for the display going away.
#include "win32/video.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal/one_line.h"
#include "process/signals.h"
#include "wayland/connection.h"
#include "wayland/window.h"
#include "win32/window.h"
#include "x11/connection.h"

namespace win32 {

namespace {

constinit bool videoReady = false;
constinit bool failureReported = false;
constinit bool displayLost = false;
constinit bool x11InUse = false;
constinit bool waylandInUse = false;
constinit bool lossReported = false;

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// The program's words for its two ends that the display decides.
constexpr const char* kCannotOpen = "cannot open a window";
constexpr const char* kDisplayLost = "the connection to the display was lost";

bool Fail(const char* why) {
  platform::SayOnce(failureReported, "%s: %s", kCannotOpen, why);
  return false;
}

// Whether libwayland can find a compositor: a descriptor it was given
// (WAYLAND_SOCKET), a socket in XDG_RUNTIME_DIR, or one an absolute
// WAYLAND_DISPLAY names.
bool WaylandFindable() {
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  return std::getenv("WAYLAND_SOCKET") != nullptr || IsSet("XDG_RUNTIME_DIR") ||
         (socket != nullptr && socket[0] == '/');
}

// What the user chose in SDL_VIDEODRIVER, which the program has always
// honoured: a list of names, any case, separated by commas, of which the
// first that can start is taken. x11 starts where DISPLAY is set, wayland
// where its socket can be found; the names of drivers that show no window
// are refused, and any other name is passed over.
struct DriverChoice {
  const char* name = nullptr;  // "x11", "wayland", one that shows no window, or none
  bool invisible = false;
  bool waylandUnreachable = false;
};

DriverChoice ChosenDriver(const char* list) {
  DriverChoice choice;
  constexpr const char* kInvisible[] = {"dummy", "offscreen", "evdev"};
  const bool waylandFound = WaylandFindable();
  for (const char* name = list; name != nullptr && *name != '\0';) {
    const char* end = std::strchr(name, ',');
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - name) : std::strlen(name);
    const auto is = [name, length](const char* driver) {
      return std::strlen(driver) == length && strncasecmp(name, driver, length) == 0;
    };
    if (is("wayland")) {
      if (waylandFound) {
        choice.name = "wayland";
        return choice;
      }
      choice.waylandUnreachable = true;
    } else if (is("x11") && IsSet("DISPLAY")) {
      choice.name = "x11";
      return choice;
    }
    for (const char* invisible : kInvisible) {
      if (is(invisible)) {
        choice.name = invisible;
        choice.invisible = true;
        return choice;
      }
    }
    name = end != nullptr ? end + 1 : nullptr;
  }
  return choice;
}

// A close signal that came while the window system was being reached: no
// window exists to close, and nothing failed. The program ends as a closed
// program does, through its normal exit.
[[noreturn]] void EndAsClosed() { std::exit(0); }

}  // namespace

bool EnsureVideo() {
  if (videoReady) {
    return !displayLost;
  }
  bool wayland = false;
  bool x11 = false;
  if (!IsSet("SDL_VIDEODRIVER")) {
    // X11 first where both are there: under a Wayland session that is
    // XWayland, as the program has always chosen.
    if (IsSet("DISPLAY")) {
      x11 = true;
    } else if (IsSet("WAYLAND_DISPLAY") || std::getenv("WAYLAND_SOCKET") != nullptr) {
      wayland = true;
    } else {
      return Fail("neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
  } else {
    const char* list = std::getenv("SDL_VIDEODRIVER");
    const DriverChoice choice = ChosenDriver(list);
    if (choice.invisible) {
      char why[96];
      std::snprintf(why, sizeof why, "SDL's \"%s\" video driver shows no window", choice.name);
      return Fail(why);
    }
    if (choice.name == nullptr && choice.waylandUnreachable) {
      return Fail("XDG_RUNTIME_DIR is not set, so no Wayland display can be found");
    }
    if (choice.name == nullptr) {
      char why[192];
      std::snprintf(why, sizeof why, "SDL_VIDEODRIVER=\"%.96s\" names no window system this program can show (%s)",
                    list, IsSet("DISPLAY") ? "x11 or wayland" : "x11 needs DISPLAY");
      return Fail(why);
    }
    wayland = std::strcmp(choice.name, "wayland") == 0;
    x11 = !wayland;
  }
  if (wayland && !WaylandFindable()) {
    return Fail("XDG_RUNTIME_DIR is not set, so no Wayland display can be found");
  }
  process::InstallCloseSignals();
  char refusal[224];
  if (x11 && !x11::Connect(refusal, sizeof refusal)) {
    if (process::CloseAsked()) {
      EndAsClosed();
    }
    return Fail(refusal);
  }
  if (wayland && !wayland::Connect(refusal, sizeof refusal)) {
    if (process::CloseAsked()) {
      EndAsClosed();
    }
    return Fail(refusal);
  }
  x11InUse = x11;
  waylandInUse = wayland;
  videoReady = true;
  return true;
}

void CheckConnection() {
  if ((x11InUse && x11::Lost()) || (waylandInUse && wayland::Lost())) {
    displayLost = true;
  }
}

void ReportCannotOpen(const char* why) { Fail(why); }

void ReportWindowRefused() {
  if (x11InUse && x11::Lost()) {
    Fail("the X server went away while the window was being made");
    return;
  }
  if (waylandInUse) {
    char why[256];
    wayland::UnreachableWhy(true, why, sizeof why);
    if (wayland::Lost()) {
      Fail(why);
      return;
    }
    if (process::CloseAsked()) {
      EndAsClosed();
    }
    if (wayland::ConfigureNeverCame(why, sizeof why)) {
      Fail(why);
      return;
    }
  }
  Fail("the window system refused to make it");
}

bool DisplayLost() { return displayLost; }

bool UsesX11() { return x11InUse; }

bool UsesWayland() { return waylandInUse; }

void SayDisplayLost() {
  if (displayLost) {
    platform::SayOnce(lossReported, "%s", kDisplayLost);
  }
}

void ShutDown() {
  if (!videoReady) {
    return;
  }
  videoReady = false;
  SayDisplayLost();  // found gone where nothing said so yet
  ReleaseAllWindows();
  if (x11InUse) {
    x11::Disconnect();
  }
  if (waylandInUse) {
    wayland::ForgetKeyboard();
    wayland::Disconnect();
  }
  x11InUse = false;
  waylandInUse = false;
}

}  // namespace win32
