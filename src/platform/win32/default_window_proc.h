// The platform's default handling of window messages.
#pragma once

#include <windows.h>

namespace win32 {

struct Window;

LRESULT DefaultWindowProc(Window& window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace win32
