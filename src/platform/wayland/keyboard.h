// The seat's keyboard on Wayland, one for the connection and shared by its
// windows: the seat's wl_keyboard, taken while the seat has one; the
// compositor's keymap, read with xkbcommon; each key with what the keymap
// puts on it, whether it repeats a press, and the modifiers the compositor
// reports. Its keys and focus go among the windows' events.
#pragma once

#include "windowing/native_window.h"

namespace wayland {

// Makes the keyboard, with the first window (true again while it is made);
// false without the memory for it.
bool OpenKeyboard();
// Takes the seat's keyboard while the seat has one, and lets it go while it
// has none: a seat that comes later (a compositor that had none) gives keys
// from then on. Asked once a turn however often the seat changes its mind.
void FollowSeat();
// A window that goes no longer has the keyboard's focus.
void ForgetFocus(const windowing::NativeWindow* window);
// Frees the keyboard, the seat's and xkbcommon's: the connection's end does
// it, before the seat goes.
void CloseKeyboard();

}  // namespace wayland
