// Keys: SDL's key events as the platform's virtual keys and key-message
// parameters, and the characters that TranslateMessage makes of them.
#pragma once

#include <windows.h>

#include "windowing/native_window.h"

union SDL_Event;

namespace win32 {

// The key message an SDL key event makes (WM_KEYDOWN, WM_KEYUP, or their
// WM_SYS forms with Alt), or false for a key without a virtual key.
bool KeyMessage(const SDL_Event& event, UINT& message, WPARAM& virtualKey, LPARAM& lParam);
// The same for a key event of a window system the layer speaks to itself.
bool KeyMessage(const windowing::KeyEvent& event, UINT& message, WPARAM& virtualKey, LPARAM& lParam);
// The character a key press makes with the current modifiers (US layout),
// or 0.
unsigned CharacterOf(WPARAM virtualKey);

}  // namespace win32
