// Video start-up: chooses the window system, X11 (spoken to directly, in
// x11/) or Wayland (through SDL, never falling back silently to its
// offscreen or dummy drivers), has a Wayland compositor asked what it
// offers before SDL meets it (wayland_probe.cpp), sets up the window surface
// SDL gives where no queue of ours can be made, and keeps SDL's own signal
// handlers out (signals.cpp has the process's). Then it watches the
// connection for the display going away.
#include "win32/video.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
#include <wayland-client.h>
#endif

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal/one_line.h"
#include "process/quiet_stderr.h"
#include "process/signals.h"
#include "win32/wayland_probe.h"
#include "win32/window.h"
#include "x11/connection.h"

namespace win32 {

namespace {

constinit bool videoReady = false;
constinit bool failureReported = false;
constinit bool displayLost = false;
constinit bool waylandInUse = false;
constinit bool x11InUse = false;
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
constinit wl_display* watchedWayland = nullptr;
#endif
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

#if defined(SDL_VIDEO_DRIVER_WAYLAND)
bool FailUnreachable(bool wentAway) {
  char why[256];
  UnreachableWhy(wentAway, why, sizeof why);
  return Fail(why);
}
#endif

// Whether libwayland can find a compositor's socket: in XDG_RUNTIME_DIR, or
// where an absolute WAYLAND_DISPLAY names it. Without, it prints its own line.
bool WaylandFindable() {
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  return IsSet("XDG_RUNTIME_DIR") || (socket != nullptr && socket[0] == '/');
}

// What SDL makes of SDL_VIDEODRIVER: a list of driver names, any case,
// separated by commas, of which it takes the first it has and can start.
// X11 starts where DISPLAY is set, Wayland where its socket can be found;
// the drivers that show no window start anywhere. A Wayland that cannot be
// found is passed over here, before libwayland would say so itself.
struct DriverChoice {
  const char* name = nullptr;  // the driver SDL is to start, or none of those it has
  bool invisible = false;      // one that shows no window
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

}  // namespace

bool EnsureVideo() {
  if (videoReady) {
    return !displayLost;
  }
  bool wayland = false;
  bool x11 = false;
  if (!IsSet("SDL_VIDEODRIVER")) {
    // X11 first, as SDL 2 itself chooses: under Wayland it reaches XWayland.
    if (IsSet("DISPLAY")) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
      x11 = true;
    } else if (IsSet("WAYLAND_DISPLAY")) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
      wayland = true;
    } else {
      return Fail("neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
  } else {
    const DriverChoice choice = ChosenDriver(std::getenv("SDL_VIDEODRIVER"));
    if (choice.invisible) {
      char why[96];
      std::snprintf(why, sizeof why, "SDL's \"%s\" video driver shows no window", choice.name);
      return Fail(why);
    }
    if (choice.name == nullptr && choice.waylandUnreachable) {
      // libwayland would print its own line first.
      return Fail("XDG_RUNTIME_DIR is not set, so no Wayland display can be found");
    }
    if (choice.name != nullptr) {
      // SDL starts the one driver chosen here, and tries no other first.
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, choice.name, SDL_HINT_OVERRIDE);
      wayland = std::strcmp(choice.name, "wayland") == 0;
      x11 = std::strcmp(choice.name, "x11") == 0;
    }
  }
  if (wayland && !WaylandFindable()) {
    return Fail("XDG_RUNTIME_DIR is not set, so no Wayland display can be found");
  }
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  // SDL 2 crashes on a compositor that offers no seat (weston's headless
  // back end); such a compositor has no keyboard to end the program with.
  // Without WAYLAND_DISPLAY, SDL (and the probe) look for wayland-0.
  if (wayland) {
    switch (AskCompositor()) {
      case Compositor::Unreachable:
        return FailUnreachable(false);
      case Compositor::WithoutSeat:
        return Fail("the Wayland compositor offers no seat (no keyboard or pointer)");
      case Compositor::WithSeat:
        break;
    }
  }
#endif
  // A borderless window needs no decorations: without libdecor, nothing of
  // its plugins prints, and a compositor without xdg-shell cannot crash it.
  SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_PING, "0");
  // A window of this platform does not keep the screen saver away.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Windows name the application they belong to (the X11 class, the
  // Wayland app id) as its desktop entry is named, so that a dock or a task
  // switcher finds the entry and its icon; the user's own choice stands.
  setenv("SDL_VIDEO_X11_WMCLASS", HILLS_APP_ID, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", HILLS_APP_ID, 0);
  process::InstallCloseSignals();
  if (x11) {
    char refusal[224];
    if (!x11::Connect(refusal, sizeof refusal)) {
      return Fail(refusal);
    }
    x11InUse = true;
    videoReady = true;
    return true;
  }
  const process::SignalEndsWait connecting;
  // What libwayland says while SDL connects (a socket path too long) is
  // its; the one line is ours.
  bool connected = false;
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  const CrashWhileConnecting guard(wayland, kCannotOpen);
#endif
  {
    const process::QuietStderr quiet;
    connected = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!connected) {
      // An X server that is resetting (its last client just left) refuses
      // connections for a moment: one more try after a short wait.
      SDL_Delay(100);
      connected = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
  }
  if (!connected) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (wayland) {
      return FailUnreachable(true);  // it answered a moment ago
    }
#endif
    return Fail(SDL_GetError());
  }
  SDL_StopTextInput();  // keys arrive as key events; characters come from TranslateMessage
  // Frames go to the server through the window layer's own queues (X11 and
  // Wayland). Where none can be made, SDL's window surface serves: its own
  // software framebuffer under X11, under Wayland a texture of a renderer.
  waylandInUse = std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, waylandInUse ? "1" : "0");
  // That renderer never waits for the compositor's next frame: with its swap
  // tied to it, a compositor that stops repainting would hold the loop.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  videoReady = true;
  return true;
}

void WatchConnection(const SDL_SysWMinfo& info) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  if (watchedWayland == nullptr && info.subsystem == SDL_SYSWM_WAYLAND) {
    watchedWayland = info.info.wl.display;
    // SDL waits for a compositor in loops that dispatch the connection until
    // an answer comes (a window's first configure): one that went away
    // meanwhile would leave them spinning on a closed socket for ever.
    char line[160];
    std::snprintf(line, sizeof line, "%s: %s\n", platform::ProgramName(), kDisplayLost);
    process::EndWaitsOnHangUp(wl_display_get_fd(watchedWayland), line);
  }
#endif
  (void)info;
}

void CheckConnection() {
  if (x11InUse && x11::Lost()) {
    displayLost = true;
  }
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  // A compositor that has gone leaves an error on the connection; SDL goes on
  // pumping a dead socket.
  if (watchedWayland != nullptr && wl_display_get_error(watchedWayland) != 0) {
    displayLost = true;
  }
#endif
}

void ReportCannotOpen(const char* why) { Fail(why); }

void ReportWindowRefused() {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  if (waylandInUse && AskCompositor() == Compositor::Unreachable) {
    FailUnreachable(true);
    return;
  }
#endif
  Fail("the window system refused to make it");
}

bool DisplayLost() { return displayLost; }

bool UsesX11() { return x11InUse; }

void MarkDisplayLost() { displayLost = true; }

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
  // With the server gone, closing the connection would only meet the
  // broken pipe again: what SDL holds goes with the process.
  if (displayLost) {
    SayDisplayLost();  // found gone where nothing said so yet
    return;
  }
  if (x11InUse) {
    ReleaseAllWindows();
    x11::Disconnect();
    x11InUse = false;
    return;
  }
  const process::SignalEndsWait wait;
  ReleaseAllWindows();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

}  // namespace win32
