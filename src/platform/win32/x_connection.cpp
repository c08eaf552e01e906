// The X11 connection SDL makes: its error handlers, so that neither Xlib's
// default handlers nor an error about a window that is not ours ends the
// program; the reason a display refused; and what the window layer does on
// it itself (the map SDL would wait for without end, the screens, the
// settling of errors).
#include "win32/x_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win32/quiet_stderr.h"
#include "win32/signals.h"
#include "win32/video.h"
#include "win32/window.h"

namespace win32 {

namespace {

constinit bool watching = false;
constinit int lossEndingCalls = 0;

// Windows of ours that the server destroyed: SDL's later requests on them
// fail, and those errors say nothing new.
constinit std::uint32_t forgotten[16] = {};
constinit std::size_t forgottenCount = 0;

constinit Display* watchedDisplay = nullptr;

// An error saying that a window of ours no longer exists marks it gone (the
// next look at the queue destroys it, as the platform does); errors about a
// window already gone say nothing new. No error is printed or ends the
// process.
extern "C" int OnXError(Display*, XErrorEvent* error) {
  const auto xid = static_cast<std::uint32_t>(error->resourceid);
  for (std::size_t i = 0; i < forgottenCount; ++i) {
    if (forgotten[i] == xid) {
      return 0;
    }
  }
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && MarkGoneOnServer(xid)) {
    return 0;
  }
  // Any other error (a window or drawable that is not ours, a window
  // manager's frame that went with it; a focus given to a window that a
  // window manager unmapped meanwhile) is no fault of the program's: the
  // handlers before ours (SDL's, then Xlib's default) would print and end
  // the process.
  return 0;
}

// Xlib's own handlers print a message and end the process at once. Ours
// let the call that found the server gone return, after which every call on
// that connection fails quietly; the next look at the queue destroys the
// windows, so that the program shuts down the normal way.
//
// Before the window exists (the handler is in place from the start of the
// connection), a server that goes away means no window: our one line, and
// E_FAIL. Inside a call that waits for the server (a map, a destroy), the
// wait could never end, and inside SDL's event pump SDL would go on with
// events that never came: the loss is said and the process ends with 0.
extern "C" int OnIOError(Display*) {
  if (!watching) {
    QuietStderr::Lift();
    ReportCannotOpen("the X server went away while the window was being made");
    _exit(5);  // E_FAIL's low eight bits
  }
  return 0;
}
extern "C" void OnIOErrorExit(Display*, void*) {
  MarkDisplayLost();
  if (WaitUnderway() || lossEndingCalls != 0) {
    SayDisplayLost();
    _exit(0);
  }
}

}  // namespace

LossEndsCall::LossEndsCall() { ++lossEndingCalls; }
LossEndsCall::~LossEndsCall() { --lossEndingCalls; }

void GuardXConnecting() {
  XSetIOErrorHandler(OnIOError);  // Xlib's own prints and ends with 1
}

void TakeXErrors() { XSetErrorHandler(OnXError); }

namespace {

extern "C" Bool IsForgedFocus(Display*, XEvent* event, XPointer) {
  return (event->type == FocusIn || event->type == FocusOut) && event->xany.send_event ? True : False;
}

}  // namespace

void ExpectNoUnmap(std::uint32_t xid) {
  if (watchedDisplay == nullptr || xid == 0 || DisplayLost()) {
    return;
  }
  // An unmap of our own making at the head of the queue answers that wait;
  // when nothing waits, SDL reads it later for a window it no longer knows.
  XEvent unmap{};
  unmap.xunmap.type = UnmapNotify;
  unmap.xunmap.send_event = True;
  unmap.xunmap.display = watchedDisplay;
  unmap.xunmap.event = xid;
  unmap.xunmap.window = xid;
  XPutBackEvent(watchedDisplay, &unmap);
}

void DropForgedFocus() {
  if (watchedDisplay == nullptr || DisplayLost()) {
    return;
  }
  // What the connection holds unread is read first, without waiting.
  if (XEventsQueued(watchedDisplay, QueuedAfterReading) == 0) {
    return;
  }
  XEvent event;
  while (XCheckIfEvent(watchedDisplay, &event, IsForgedFocus, nullptr) == True) {
  }
}

void WatchXConnection(const SDL_SysWMinfo& info) {
  if (!watching && info.subsystem == SDL_SYSWM_X11) {
    XSetIOErrorHandler(OnIOError);
    XSetErrorHandler(OnXError);
    watchedDisplay = info.info.x11.display;
    XSetIOErrorExitHandler(info.info.x11.display, OnIOErrorExit, nullptr);
    watching = true;
  }
}

// Whether the X display DISPLAY names takes a connection: false when it
// does, else true with the reason in `why`.
bool XCookieFileRefusal(char* why, std::size_t size) {
  // Cookies come from a regular file: libXau would read a device or a pipe
  // (/dev/zero, a FIFO nobody writes) for ever. /dev/null is the usual way
  // to say there is none, and reads as none.
  const char* cookies = std::getenv("XAUTHORITY");
  struct stat cookieFile {};
  if (cookies == nullptr || cookies[0] == '\0' || std::strcmp(cookies, "/dev/null") == 0 ||
      stat(cookies, &cookieFile) != 0 || S_ISREG(cookieFile.st_mode)) {
    return false;
  }
  const char* name = std::getenv("DISPLAY");
  std::snprintf(why, size, "XAUTHORITY=\"%s\" is not a regular file, so it holds no cookie for the display \"%s\"",
                cookies, name != nullptr ? name : "");
  return true;
}

bool XDisplayRefusal(char* why, std::size_t size) {
  const char* name = std::getenv("DISPLAY");
  errno = 0;
  int screen = 0;
  int error = 0;
  int cause = 0;
  {
    const QuietStderr quiet;  // libxcb writes a refusing server's words to stderr itself
    xcb_connection_t* connection = xcb_connect(name, &screen);
    error = xcb_connection_has_error(connection);
    cause = errno;
    xcb_disconnect(connection);
  }
  switch (error) {
    case 0:
      return false;
    case XCB_CONN_CLOSED_PARSE_ERR:
      std::snprintf(why, size, "DISPLAY=\"%s\" names no X display", name);
      break;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      std::snprintf(why, size, "the X display \"%s\" has no such screen", name);
      break;
    default:
      if (cause == ECONNREFUSED || cause == ENOENT) {
        std::snprintf(why, size, "no X server answers at the display \"%s\" (%s)", name, std::strerror(cause));
      } else {
        std::snprintf(why, size,
                      "the X display \"%s\" refused the connection or cannot be reached: no valid cookie for it in "
                      "XAUTHORITY, a server that takes no more clients, or no such host",
                      name);
      }
      break;
  }
  return true;
}

void SettleErrors() {
  if (watchedDisplay != nullptr && !DisplayLost()) {
    const SignalEndsWait wait;  // a stopped server never answers
    XSync(watchedDisplay, False);
  }
}

std::uint32_t XWindowOf(const SDL_SysWMinfo& info) {
  if (info.subsystem == SDL_SYSWM_X11) {
    return static_cast<std::uint32_t>(info.info.x11.window);
  }
  return 0;
}

XScreens XScreensOf(SDL_Window* window) {
  XScreens screens;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return screens;
  }
  Display* display = info.info.x11.display;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) != 0) {
    screens.window = XScreenNumberOfScreen(attributes.screen);
    screens.named = DefaultScreen(display);
  }
  return screens;
}

void MapOnX(std::uint32_t xid) {
  if (watchedDisplay == nullptr || xid == 0 || DisplayLost()) {
    return;
  }
  Display* display = watchedDisplay;
  const SignalEndsWait wait;  // a frozen window manager may hold the map for good
  // A window manager marks the windows it has taken with WM_STATE: one that
  // has decided on ours (to show it later, or as an icon) is left to it.
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  XMapRaised(display, xid);
  XFlush(display);
  for (int round = 1;; ++round) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, xid, &attributes) == 0 || DisplayLost() || attributes.map_state != IsUnmapped) {
      return;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, xid, wmState, 0, 2, False, wmState, &type, &format, &items, &after, &data);
    if (data != nullptr) {
      XFree(data);
    }
    if (type == wmState || DisplayLost()) {
      return;
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, 10);
    // A window manager that quit with our request unanswered took it along:
    // asked again, the server maps the window itself.
    if (round % 20 == 0) {
      XMapRaised(display, xid);
      XFlush(display);
    }
  }
}

void ForgetXWindow(std::uint32_t xid) {
  if (forgottenCount < sizeof forgotten / sizeof forgotten[0]) {
    forgotten[forgottenCount++] = xid;
  }
}

}  // namespace win32
