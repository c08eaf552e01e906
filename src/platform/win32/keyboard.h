// Keys: the window systems' key events as the platform's virtual keys and
// key-message parameters, and the characters that TranslateMessage makes of them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "windowing/native_window.h"

namespace win32 {

// The key message a key event makes (WM_KEYDOWN, WM_KEYUP, or their WM_SYS
// forms with Alt), or false for a key without a virtual key.
bool KeyMessage(const windowing::KeyEvent& event, UINT& message, WPARAM& virtualKey, LPARAM& lParam);
// The modifiers (windowing::kShift and the like) of the key message the
// thread has just taken from its queue: the keyboard's state as the thread
// has read it, whatever keys came after that message.
void TakeKeyState(std::uint8_t modifiers);
// The character a key press makes with the modifiers of the key message
// taken last (US layout), or 0.
unsigned CharacterOf(WPARAM virtualKey);

}  // namespace win32
