// A window system as the Win32 layer reaches it: one table of what the
// layer asks of one, filled by each system (x11/, wayland/, and the tests'
// in-memory windows), and the list of them in the order they are tried. The
// layer holds a pointer to the one chosen, and nothing else of it.
#pragma once

#include <cstddef>
#include <span>

#include "windowing/native_window.h"

namespace windowing {

// What making a window came to: the window (the caller's to delete), or why
// it cannot show frames at all. With neither, the window system refused it,
// and WhyNotMade may say why.
struct MadeWindow {
  NativeWindow* window = nullptr;
  int unsupportedDepth = 0;       // the screen's colours cannot show the picture: their depth
  bool outOfMemory = false;       // no memory for one frame
  const char* refusal = nullptr;  // the display can be sent no frame: why
};

struct System {
  // As SDL_VIDEODRIVER names it ("x11", "wayland").
  const char* name = nullptr;
  // Whether the environment names a display of this system (DISPLAY,
  // WAYLAND_DISPLAY): where the user chose no system, the first in the list
  // that is named is the one used.
  bool (*Named)() = nullptr;
  // Whether a display of it can be found once it is chosen; else false, with
  // the line that says why in `why`, or nothing there when all there is to
  // say is `needs` below.
  bool (*Findable)(char* why, std::size_t size) = nullptr;
  // What it needs to be found, where its Findable says no line ("DISPLAY"), or null.
  const char* needs = nullptr;
  // Connects (once; true again while connected): false with the reason in
  // `why` (none there, a refusal, no answer, a close signal meanwhile).
  bool (*Connect)(char* why, std::size_t size) = nullptr;
  // Makes a top-level window; connected already.
  MadeWindow (*MakeWindow)(const WindowPlan& plan) = nullptr;
  // Why the last window was not made, where the system knows: true with the
  // line in `why` (the display went away meanwhile; no configure came).
  bool (*WhyNotMade)(char* why, std::size_t size) = nullptr;
  // Reads what the display has sent, without waiting.
  void (*Pump)() = nullptr;
  // The next event of a window read so far, if any.
  bool (*NextEvent)(Event& event) = nullptr;
  // True once the connection broke (the server or compositor went away, or
  // dropped it).
  bool (*Lost)() = nullptr;
  // Frees what the system keeps for its windows and closes the connection;
  // its windows are destroyed already.
  void (*Disconnect)() = nullptr;
};

// The systems in the order they are tried.
std::span<const System* const> Systems();

}  // namespace windowing
