// Windows the layer makes on X itself, for SDL to take over.
#include "win32/x_own_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "win32/signals.h"
#include "win32/video.h"

namespace win32 {

namespace {

// The Motif hints, as window managers read them: decorations, none. The
// atom is made if no window manager made it yet, so that one that starts
// later finds the hint (SDL sets it only where the atom exists already).
void SetNoDecorations(Display* display, ::Window window) {
  const long motif[5] = {1L << 1, 0, 0, 0, 0};
  const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, window, hints, hints, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(motif), 5);
}

// What SDL listens to on the windows it makes: keys, pointer, focus,
// exposure, its own properties and its structure (map, configure, destroy).
constexpr long kEventMask = FocusChangeMask | EnterWindowMask | LeaveWindowMask | ExposureMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask | PropertyChangeMask |
                            StructureNotifyMask | KeymapStateMask;

Atom AtomNamed(Display* display, const char* name) { return XInternAtom(display, name, False); }

// What a window manager reads of a top-level window: its names, class,
// place and size, input, the close protocol, its process, its type and
// whether it wants a border.
void Describe(Display* display, Window window, const char* title, int x, int y, int width, int height, Uint32 flags) {
  XSizeHints size{};
  size.flags = USPosition | PPosition;
  size.x = x;
  size.y = y;
  if ((flags & SDL_WINDOW_RESIZABLE) == 0) {
    size.flags |= PMinSize | PMaxSize;
    size.min_width = size.max_width = width;
    size.min_height = size.max_height = height;
  }
  XWMHints wm{};
  wm.flags = InputHint | StateHint;
  wm.input = True;
  wm.initial_state = NormalState;
  // The class SDL gives its windows: the desktop entry's name, or the user's choice.
  const char* name = std::getenv("SDL_VIDEO_X11_WMCLASS");
  char* className = const_cast<char*>(name != nullptr && *name != '\0' ? name : HILLS_APP_ID);
  XClassHint classHint{className, className};
  XTextProperty titleText{};
  char* titleList[] = {const_cast<char*>(title)};
  const bool named = Xutf8TextListToTextProperty(display, titleList, 1, XUTF8StringStyle, &titleText) == Success;
  XSetWMProperties(display, window, named ? &titleText : nullptr, named ? &titleText : nullptr, nullptr, 0, &size, &wm,
                   &classHint);
  if (named) {
    XFree(titleText.value);
  }
  const Atom utf8 = AtomNamed(display, "UTF8_STRING");
  XChangeProperty(display, window, AtomNamed(display, "_NET_WM_NAME"), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
  Atom protocols[] = {AtomNamed(display, "WM_DELETE_WINDOW"), AtomNamed(display, "WM_TAKE_FOCUS")};
  XSetWMProtocols(display, window, protocols, 2);
  const long pid = getpid();
  XChangeProperty(display, window, AtomNamed(display, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  const Atom normal = AtomNamed(display, "_NET_WM_WINDOW_TYPE_NORMAL");
  XChangeProperty(display, window, AtomNamed(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&normal), 1);
  if ((flags & SDL_WINDOW_BORDERLESS) != 0) {
    SetNoDecorations(display, window);
  }
}

}  // namespace

void MarkBorderless(const SDL_SysWMinfo& info) {
  if (info.subsystem == SDL_SYSWM_X11) {
    SetNoDecorations(info.info.x11.display, info.info.x11.window);
  }
}

SDL_Window* MakeOwnXWindow(SDL_Window* connected, const char* title, int x, int y, int width, int height,
                           Uint32 flags) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(connected, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 || DisplayLost()) {
    return nullptr;
  }
  Display* display = info.info.x11.display;
  const int screen = DefaultScreen(display);
  if (x == static_cast<int>(SDL_WINDOWPOS_UNDEFINED)) {
    // Placed by default, it goes to the middle of its screen, as SDL places windows.
    x = (DisplayWidth(display, screen) - width) / 2;
    y = (DisplayHeight(display, screen) - height) / 2;
  }
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  attributes.event_mask = kEventMask;
  const Window window = XCreateWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWBackPixmap | CWBorderPixel | CWEventMask, &attributes);
  if (window == None) {
    return nullptr;
  }
  Describe(display, window, title, x, y, width, height, flags);
  SDL_Window* sdl = nullptr;
  {
    const SignalEndsWait wait;  // SDL asks the server about the window
    sdl = SDL_CreateWindowFrom(reinterpret_cast<const void*>(window));
  }
  if (sdl == nullptr) {
    XDestroyWindow(display, window);
    XFlush(display);
  }
  return sdl;
}

void DestroySdlWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const bool own = (SDL_GetWindowFlags(window) & SDL_WINDOW_FOREIGN) != 0 &&
                   SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
  const SignalEndsWait wait;  // the server may keep SDL waiting
  SDL_DestroyWindow(window);
  if (own && !DisplayLost()) {
    XDestroyWindow(info.info.x11.display, info.info.x11.window);
    XFlush(info.info.x11.display);
  }
}

}  // namespace win32
