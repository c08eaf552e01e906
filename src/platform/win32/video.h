// The connection to the window system through SDL's video subsystem, made
// when the first window is created and closed when the program ends.
#pragma once

#include <cstdint>

struct SDL_SysWMinfo;
struct SDL_Window;

namespace win32 {

// Connects on first use. With no X11 or Wayland display to reach, prints one
// line saying why on stderr (once) and returns false. SDL's own driver
// variable, where set, is obeyed as it stands.
bool EnsureVideo();
// From now on, X errors about `xid`, a window of ours that the server has
// destroyed, are expected and dropped (SDL still tidies up after it).
void ForgetXWindow(std::uint32_t xid);
// Says on stderr, in one line and once, why no window could be opened.
void ReportCannotOpen(const char* why);
// The same for a window SDL could not make: the compositor gone, or a refusal.
void ReportWindowRefused();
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
// Watches the connection behind a window SDL describes for the server going away.
void WatchConnection(const SDL_SysWMinfo& window);
// Looks at the connection for an error the window library did not act on
// (a Wayland compositor that went away).
void CheckConnection();
// True once the connection to the window system has been lost (the server
// ended or crashed).
bool DisplayLost();
// Says so on stderr, once, when it has been.
void SayDisplayLost();
// Destroys what is left and disconnects; called by the start-up at exit.
void ShutDown();

}  // namespace win32
