// The window system the windows are made on (X11 or Wayland, both spoken to
// by the layer itself: windowing/system.h), chosen and connected to when the
// first window is created, and disconnected when the program ends; and the
// program's lines about it.
#pragma once

namespace windowing {
struct System;
}

namespace win32 {

// Chooses the window system and connects on first use. Where none can be
// used, prints one line saying why on stderr (once) and returns false.
bool EnsureVideo();
// The window system in use; null until connected.
const windowing::System* WindowSystem();
// Says on stderr, in one line and once, why no window could be opened.
void ReportCannotOpen(const char* why);
// The same for a window the window system did not make: the display gone,
// or a refusal.
void ReportWindowRefused();
// Looks at the connection for the display having gone (the server or the
// compositor ended, or dropped the connection).
void CheckConnection();
// True once the connection to the window system has been lost.
bool DisplayLost();
// Says so on stderr, once, when it has been.
void SayDisplayLost();
// Destroys what is left and disconnects; called by the start-up at exit.
void ShutDown();

}  // namespace win32
