// The X11 connection SDL makes, as the window layer watches and uses it:
// error handlers of its own in place of Xlib's (which print and end the
// process), the reason a display refused a connection, and the few X
// requests the layer makes itself.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_SysWMinfo;
struct SDL_Window;

namespace win32 {

// While SDL connects: a server that goes away means no window, our one line
// and E_FAIL, not Xlib's words.
void GuardXConnecting();
// Once SDL has connected, before any window is made: every X error reaches
// the layer's handler, none the handlers before it (SDL's prints, then
// Xlib's default prints and ends the process).
void TakeXErrors();
// Before SDL destroys a window that the server no longer has: SDL would
// wait for its unmap, which never comes, so the layer puts one where SDL
// looks first.
void ExpectNoUnmap(std::uint32_t xid);
// Before SDL reads the events: drops the focus events that another client
// made (XSendEvent), which say nothing of the focus. The server's own focus
// changes stay; a flood of forged ones (SDL asks the server for the
// keyboard's state on each) would hold the frames back for seconds.
void DropForgedFocus();
// Watches the X connection behind a window SDL describes (the first one):
// errors about windows that are not ours, or that are gone, are dropped; a
// server that goes away marks the display lost, and ends a wait on it.
void WatchXConnection(const SDL_SysWMinfo& window);
// While one exists, an X server found gone ends the process at once, the
// loss said, with 0: SDL's event pump goes on with events that never came
// when Xlib's connection breaks in its midst, and can crash on them.
class LossEndsCall {
 public:
  LossEndsCall();
  ~LossEndsCall();
  LossEndsCall(const LossEndsCall&) = delete;
  LossEndsCall& operator=(const LossEndsCall&) = delete;
};
// Whether the X display DISPLAY names takes a connection: false when it
// does, else true with the reason in `why`.
bool XDisplayRefusal(char* why, std::size_t size);
// Whether XAUTHORITY names something that is not a regular file (a device,
// a directory, a pipe), which no connection may read: true with the reason
// in `why`. Asked before any connection is made.
bool XCookieFileRefusal(char* why, std::size_t size);
// From now on, X errors about `xid`, a window of ours that the server has
// destroyed, are expected and dropped (SDL still tidies up after it).
void ForgetXWindow(std::uint32_t xid);
// Waits until the server has answered every request so far, so that the
// errors those raise meet this layer's handler: SDL puts Xlib's own back
// before it closes the connection.
void SettleErrors();
// The X window behind a window SDL describes, or 0 when SDL does not show it
// through X11.
std::uint32_t XWindowOf(const SDL_SysWMinfo& window);
// The X screen an SDL window is on, and the one DISPLAY names; both -1 for a
// window SDL does not show through X11.
struct XScreens {
  int window = -1;
  int named = -1;
};
XScreens XScreensOf(SDL_Window* window);
// Maps the X window `xid` and waits until the server has mapped it or a
// window manager has taken it, asking again while neither happens (a window
// manager that quit took the request along). A close signal ends the wait.
// SDL then finds the window mapped and does not wait for it itself.
void MapOnX(std::uint32_t xid);

}  // namespace win32
