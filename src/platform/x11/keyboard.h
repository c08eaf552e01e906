// The keyboard on X11: the map of keysyms the server keeps for each key
// code, asked for again whenever the server says it changed and taken
// without waiting, and a key event of the server's turned into the window
// layer's: the physical key, what the map puts on it in the keyboard group
// in use, whether it repeats, and the modifiers it leaves.
#pragma once

#include <xcb/xcb.h>

#include "windowing/native_window.h"

namespace x11 {

// With the first window: asks for the keyboard's map (once; true again
// while open). False with no memory for it.
bool OpenKeyboard();
// With the last window: the map goes, and an answer still to come is
// waited for no more.
void CloseKeyboard();
// The server says that a map changed: the keyboard's is asked for again.
void MappingChanged(const xcb_mapping_notify_event_t& event);
// Takes the map asked for if its answer has come, without waiting; one that
// does not come within a few seconds is waited for no more (the next change
// asks again).
void TakeKeymap();
// The window layer's key event of a press or release the server sent, read
// with the newest map that has come; false for a code no key has.
bool TranslateKey(const xcb_key_press_event_t& event, bool down, windowing::KeyEvent& key);

}  // namespace x11
