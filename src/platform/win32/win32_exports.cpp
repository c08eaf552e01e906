// The Win32 functions of this layer, the whole API surface in one file.
// Each checks its arguments and handles first and answers the platform's
// failure result (0, FALSE or null) before touching any state.
#include <windows.h>

#include "internal/window_present.h"
#include "win32/command_line.h"
#include "win32/default_window_proc.h"
#include "win32/keyboard.h"
#include "win32/message_queue.h"
#include "win32/resources.h"
#include "win32/window.h"
#include "win32/window_class.h"

namespace {

// Borrowed, not owned: main points it at the buffer of its own std::string and sets it back to
// null before that string is destroyed. WinMain's arguments point into the same buffer, so a write
// through either pointer shows in the other.
constinit LPSTR commandLine = nullptr;

}  // namespace

namespace win32 {

void SetCommandLine(char* line) { commandLine = line; }

}  // namespace win32

namespace platform {

// False means either that the handle names no window or that PresentFrame failed; the caller
// cannot tell which.
bool PresentToWindow(HWND window, const void* source, const FrameView& frame, const RECT& changed) {
  win32::Window* w = win32::FromHandle(window);
  return w != nullptr && win32::PresentFrame(*w, source, frame, changed);
}

}  // namespace platform

extern "C" {

// Even the program's own file name gets null. The handle returned for null is the one LoadIconA
// requires as its instance.
HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
  // Only the program's own module is known.
  return lpModuleName == nullptr ? win32::ModuleHandle() : nullptr;
}

void GetStartupInfoA(STARTUPINFOA* lpStartupInfo) {
  if (lpStartupInfo == nullptr) {
    return;
  }
  // Nothing starts a program here with a show command or a window position.
  *lpStartupInfo = STARTUPINFOA{};
  // Set after the clearing, which wipes the caller's cb too. The flags stay 0, so main passes
  // SW_SHOWDEFAULT to WinMain.
  lpStartupInfo->cb = sizeof(STARTUPINFOA);
}

LPSTR GetCommandLineA() {
  // Stands in while no line is set, so callers never get null. It is an array rather than a
  // literal because LPSTR lets the caller write to it.
  static char empty[] = "";
  return commandLine != nullptr ? commandLine : empty;
}

ATOM RegisterClassExA(const WNDCLASSEXA* lpwcx) { return lpwcx == nullptr ? 0 : win32::RegisterClass(*lpwcx); }

BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  return win32::UnregisterClass(lpClassName, hInstance) ? TRUE : FALSE;
}

HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) { return win32::LoadIcon(hInstance, lpIconName); }

// The instance rule is the reverse of LoadIconA's: it must be null, and the module's own handle
// finds no cursor.
HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) { return win32::LoadCursor(hInstance, lpCursorName); }

// Indexes 0 to 5 give the stock brushes; a negative index or 6 and above gives null.
HGDIOBJ GetStockObject(int i) { return win32::StockObject(i); }

HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                     int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  return win32::CreateWindow(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu,
                             hInstance, lpParam);
}

BOOL DestroyWindow(HWND hWnd) {
  win32::Window* w = win32::FromHandle(hWnd);
  return w != nullptr && win32::DestroyWindow(*w) ? TRUE : FALSE;
}

BOOL IsWindow(HWND hWnd) {
  const win32::Window* w = win32::FromHandle(hWnd);
  return w != nullptr ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
  const win32::Window* w = win32::FromHandle(hWnd);
  return w != nullptr && w->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND hWnd) {
  const win32::Window* w = win32::FromHandle(hWnd);
  return w != nullptr && w->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hWnd) {
  const win32::Window* w = win32::FromHandle(hWnd);
  return w != nullptr && w->maximized ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  win32::Window* w = win32::FromHandle(hWnd);
  return w != nullptr && win32::ShowWindow(*w, nCmdShow) ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hWnd) {
  win32::Window* w = win32::FromHandle(hWnd);
  if (w == nullptr) {
    return FALSE;
  }
  // The paint goes straight through Send instead of being posted. With no paint due nothing is
  // sent, and the call still succeeds.
  if (w->PaintDue()) {
    win32::Send(*w, WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  (void)lpRect;  // the update region is kept as the whole client area
  win32::Window* w = win32::FromHandle(hWnd);
  if (w == nullptr) {
    return FALSE;
  }
  // BOOL is an int, so any nonzero bErase counts as true, not just TRUE.
  w->Invalidate(bErase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect) {
  (void)lpRect;
  win32::Window* w = win32::FromHandle(hWnd);
  if (w == nullptr) {
    return FALSE;
  }
  // The rectangle plays no part: validating a 1 x 1 corner does the same as validating everything.
  w->Validate();
  return TRUE;
}

BOOL GetClientRect(HWND hWnd, RECT* lpRect) {
  const win32::Window* w = win32::FromHandle(hWnd);
  if (w == nullptr || lpRect == nullptr) {
    return FALSE;
  }
  *lpRect = RECT{0, 0, w->width, w->height};
  return TRUE;
}

// Uses the same width and height as GetClientRect, so no frame or title bar is counted, but places
// them at the window's x and y.
BOOL GetWindowRect(HWND hWnd, RECT* lpRect) {
  const win32::Window* w = win32::FromHandle(hWnd);
  if (w == nullptr || lpRect == nullptr) {
    return FALSE;
  }
  *lpRect = RECT{w->x, w->y, win32::FarEdge(w->x, w->width), win32::FarEdge(w->y, w->height)};
  return TRUE;
}

// A handle of -1 names no window but is a filter value of its own, so it skips the lookup. For a
// stale handle the result is FALSE, just as when no message waits, and lpMsg is left unwritten.
BOOL PeekMessageA(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (lpMsg == nullptr ||
      (hWnd != nullptr && hWnd != reinterpret_cast<HWND>(-1) && win32::FromHandle(hWnd) == nullptr)) {
    return FALSE;
  }
  return win32::Peek(*lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* lpMsg) {
  if (lpMsg == nullptr || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)) {
    return FALSE;
  }
  const unsigned character = win32::CharacterOf(lpMsg->wParam);
  // Zero means the key makes no character, so nothing is posted.
  if (character == 0) {
    return FALSE;
  }
  const UINT message = lpMsg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  // The character is posted as a message of its own with the key's lParam; the key message itself
  // still has to be dispatched.
  return win32::Post(lpMsg->hwnd, message, character, lpMsg->lParam) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* lpMsg) {
  // Messages for the thread, the quit message among them, go to no window.
  if (lpMsg == nullptr || lpMsg->hwnd == nullptr) {
    return 0;
  }
  // Looked up again here because the window may have been destroyed after the message was queued.
  win32::Window* w = win32::FromHandle(lpMsg->hwnd);
  if (w == nullptr) {
    return 0;
  }
  return win32::Send(*w, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  win32::Window* w = win32::FromHandle(hWnd);
  return w == nullptr ? 0 : win32::Send(*w, Msg, wParam, lParam);
}

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // A null handle is let through as a message for the thread. DispatchMessageA drops such
  // messages, so the message loop must handle them itself.
  if (hWnd != nullptr && win32::FromHandle(hWnd) == nullptr) {
    return FALSE;
  }
  return win32::Post(hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
}

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  win32::Window* w = win32::FromHandle(hWnd);
  return w == nullptr ? 0 : win32::DefaultWindowProc(*w, Msg, wParam, lParam);
}

void PostQuitMessage(int nExitCode) { win32::PostQuit(nExitCode); }

}  // extern "C"
