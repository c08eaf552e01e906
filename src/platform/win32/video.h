// The connection to the window system (X11 of the layer's own, or Wayland
// through SDL's video subsystem), made when the first window is created and
// closed when the program ends.
#pragma once

#include <cstdint>

struct SDL_SysWMinfo;
struct SDL_Window;

namespace win32 {

// Connects on first use. With no X11 or Wayland display to reach, prints one
// line saying why on stderr (once) and returns false. SDL's own driver
// variable, where set, is obeyed as it stands.
bool EnsureVideo();
// Says on stderr, in one line and once, why no window could be opened.
void ReportCannotOpen(const char* why);
// The same for a window SDL could not make: the compositor gone, or a refusal.
void ReportWindowRefused();
// Watches the connection behind a window SDL describes for the server going away.
void WatchConnection(const SDL_SysWMinfo& window);
// Looks at the connection for an error the window library did not act on
// (a Wayland compositor that went away).
void CheckConnection();
// True once the connection to the window system has been lost (the server
// ended or crashed).
bool DisplayLost();
// What the connection's watch calls when it finds the display gone.
void MarkDisplayLost();
// Says so on stderr, once, when it has been.
void SayDisplayLost();
// True when the windows are X11's, spoken to by the layer itself.
bool UsesX11();
// Destroys what is left and disconnects; called by the start-up at exit.
void ShutDown();

}  // namespace win32
