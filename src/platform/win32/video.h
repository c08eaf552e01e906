// The connection to the window system (X11 or Wayland, both spoken to by
// the layer itself), made when the first window is created and closed when
// the program ends.
#pragma once

namespace win32 {

// Connects on first use. With no X11 or Wayland display to reach, prints one
// line saying why on stderr (once) and returns false. SDL_VIDEODRIVER, where
// set, chooses x11 or wayland, as it always has.
bool EnsureVideo();
// Says on stderr, in one line and once, why no window could be opened.
void ReportCannotOpen(const char* why);
// The same for a window the window system did not make: the compositor
// gone, or a refusal.
void ReportWindowRefused();
// Looks at the connection for the display having gone (the server or the
// compositor ended, or dropped the connection).
void CheckConnection();
// True once the connection to the window system has been lost.
bool DisplayLost();
// Says so on stderr, once, when it has been.
void SayDisplayLost();
// True when the windows are X11's; else Wayland's, once connected.
bool UsesX11();
bool UsesWayland();
// Destroys what is left and disconnects; called by the start-up at exit.
void ShutDown();

}  // namespace win32
