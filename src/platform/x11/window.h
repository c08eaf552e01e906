// Top-level windows on X11, spoken to with libxcb on the one connection:
// their properties (names, class, protocols, process, type, hints, icon),
// the show commands, and the server's events turned into the window layer's.
#pragma once

#include "windowing/system.h"

namespace x11 {

// Makes a window on the screen DISPLAY names; the connection is made already.
windowing::MadeWindow MakeWindow(const windowing::WindowPlan& plan);
// Reads what the server has sent, without waiting, and asks again for the
// map of a window that neither the server nor a window manager has taken (a
// window manager that quit took the request along).
void Pump();
// The next event of a window read so far, if any. Beyond a few thousand
// waiting, the oldest key events are dropped.
bool NextEvent(windowing::Event& event);

}  // namespace x11
