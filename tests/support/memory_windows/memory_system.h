// What the in-memory window system tells the code that makes its windows
// through the layer (memory_windows_win32.cpp).
#pragma once

#include "windowing/native_window.h"

namespace test {

// The window the system made last, once: null when none was made since.
windowing::NativeWindow* TakeMadeLast();
// An event the system hands the layer at its next look at the queue.
void QueueEvent(const windowing::Event& event);

}  // namespace test
