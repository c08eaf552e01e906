// Top-level windows on Wayland (xdg-shell toplevels), spoken to with
// libwayland-client on the one connection: the title and app id, the
// compositor's configure and close, the show commands, and the keyboard of
// the seat, its keymap read with xkbcommon.
#pragma once

#include <cstddef>

#include "windowing/system.h"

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
// Frees the seat's keyboard, which the windows share for as long as the
// connection lasts; called before it closes.
void ForgetKeyboard();

}  // namespace wayland
