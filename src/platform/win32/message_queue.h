// The thread's message queue: posted messages in order, the quit request,
// the window system's events turned into messages, and paint requests.
#pragma once

#include <windows.h>

namespace win32 {

// Queues a message; false when the queue is full (it holds 10,000, as the
// platform's does).
bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuit(int exitCode);
// Finds the next message for `window` (null: any) in the range (0, 0: any).
// Order: posted messages, then the quit message once no posted message
// waits, then the window system's events, then a paint request.
bool Peek(MSG& msg, HWND window, UINT first, UINT last, UINT remove);
// Forgets the posted messages of a destroyed window.
void DiscardMessages(HWND window);

}  // namespace win32
