// Keys: the window systems' key events as the platform's virtual keys and
// key-message parameters, and the characters that TranslateMessage makes of them.
#pragma once

#include <windows.h>

#include "windowing/native_window.h"

namespace win32 {

// The key message a key event makes (WM_KEYDOWN, WM_KEYUP, or their WM_SYS
// forms with Alt), or false for a key without a virtual key.
bool KeyMessage(const windowing::KeyEvent& event, UINT& message, WPARAM& virtualKey, LPARAM& lParam);
// The character a key press makes with the current modifiers (US layout),
// or 0.
unsigned CharacterOf(WPARAM virtualKey);

}  // namespace win32
