// Video start-up: chooses the window system's driver, so that SDL never
// falls back silently to its offscreen or dummy drivers, asks for its native
// software framebuffer (the OpenGL-emulated one is several times slower
// under a software renderer), and turns SIGINT and SIGTERM into close
// requests instead of SDL's quit event.
#include "win32/video.h"

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "win32/window.h"

namespace win32 {

namespace {

constinit bool videoReady = false;
constinit bool failureReported = false;
constinit volatile std::sig_atomic_t closeSignal = 0;

extern "C" void OnCloseSignal(int) { closeSignal = 1; }

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

bool Fail(const char* why) {
  if (!failureReported) {
    failureReported = true;
    std::fprintf(stderr, "%s: cannot open a window: %s\n", program_invocation_short_name, why);
  }
  return false;
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

bool EnsureVideo() {
  if (videoReady) {
    return true;
  }
  if (!IsSet("SDL_VIDEODRIVER")) {
    // X11 first: under Wayland it reaches XWayland, which SDL 2 serves best.
    if (IsSet("DISPLAY")) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    } else if (IsSet("WAYLAND_DISPLAY")) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    } else {
      return Fail("neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_PING, "0");
  // A window of this platform does not keep the screen saver away.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return Fail(SDL_GetError());
  }
  SDL_StopTextInput();  // keys arrive as key events; characters come from TranslateMessage
  InstallSignalHandlers();
  videoReady = true;
  return true;
}

bool TakeCloseSignal() {
  if (closeSignal == 0) {
    return false;
  }
  closeSignal = 0;
  return true;
}

void ShutDown() {
  if (!videoReady) {
    return;
  }
  ReleaseAllWindows();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
  videoReady = false;
}

}  // namespace win32
