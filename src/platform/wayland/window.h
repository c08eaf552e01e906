// Top-level windows on Wayland (xdg-shell toplevels), spoken to with
// libwayland-client on the one connection: the title and app id, the
// decorations, the compositor's configure and close, the show commands, and
// the events of them all (the seat's keyboard, keyboard.h, adds its own).
#pragma once

#include <cstddef>

#include "windowing/event_ring.h"
#include "windowing/system.h"

struct wl_surface;

namespace wayland {

// Makes a window; the connection is made already. Waits for the
// compositor's first configure.
// Null with neither reason set when the compositor did not configure it
// (gone, or a close signal came first).
windowing::MadeWindow MakeWindow(const windowing::WindowPlan& plan);
// Why the last window was not made, where the compositor sent no
// configure for it in time (it is still there, and no close signal came):
// true with the line in `why`.
bool ConfigureNeverCame(char* why, std::size_t size);
// Handles what the compositor has sent, without waiting.
void Pump();
// The next event of a window handled so far, if any.
bool NextEvent(windowing::Event& event);
// The window whose surface is `surface`, if any (where the keyboard's focus
// is).
windowing::NativeWindow* WindowOf(const wl_surface* surface);
// The windows' events, the keyboard's among them, in the order they came.
windowing::EventRing& Events();

}  // namespace wayland
