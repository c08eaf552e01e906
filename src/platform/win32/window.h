// Window records: one per window of the program, each behind an SDL window.
// Handles are checked in one place, FromHandle, which turns an HWND into its
// record or null; a stale or made-up handle is never dereferenced.
#pragma once

#include <windows.h>

#include <cstdint>

#include "internal/window_present.h"

struct SDL_Window;

namespace win32 {

struct WindowClass;
class PresentQueue;
class WaylandQueue;

struct Window {
  bool used;
  bool destroying;
  std::uint16_t generation;  // part of the handle: a reused slot gets a new one
  WindowClass* windowClass;
  WNDPROC proc;
  HINSTANCE instance;
  DWORD style;
  DWORD exStyle;
  SDL_Window* sdl;
  std::uint32_t sdlId;
  int x, y, width, height;  // the client area on the screen
  bool visible;
  bool minimized;
  bool maximized;
  bool needsPaint;  // the update region is not empty
  bool needsErase;  // and the background is to be erased first
  bool stale;       // the window shows something else than the last frame presented
  const void* lastSource;
  PresentQueue* queue;    // frames go to the X server through it; null: through SDL's window surface
  WaylandQueue* wayland;  // or to the Wayland compositor through this
  std::uint32_t xid;      // the X window behind it, 0 when SDL does not show it through X11
  bool gone;              // the server destroyed it under us (another client did)
};

Window* FromHandle(HWND window);
HWND HandleOf(const Window& window);
Window* FromSdlId(std::uint32_t id);
// Every live window, in turn; `f` may destroy the one it is given.
template <class F>
void ForEachWindow(F f);

HWND CreateWindow(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
bool DestroyWindow(Window& window);
bool ShowWindow(Window& window, int command);
LRESULT Send(Window& window, UINT message, WPARAM wParam, LPARAM lParam);
// Paints the client area with `colour` (0x00RRGGBB), as the background brush does.
void FillClient(Window& window, std::uint32_t colour);
bool PresentFrame(Window& window, const void* source, const platform::FrameView& frame, const RECT& changed);
// Marks the window whose X window is `xid` as destroyed by the server; false
// when no window of ours is behind `xid`.
bool MarkGoneOnServer(std::uint32_t xid);
// True when the server destroyed the window under us: the next look at the
// queue destroys it here too.
bool GoneOnServer(Window& window);
// Destroys every window's SDL window without sending messages, as the
// platform does when a process ends.
void ReleaseAllWindows();

constexpr std::size_t kMaxWindows = 16;
Window* WindowSlots();

template <class F>
void ForEachWindow(F f) {
  Window* slots = WindowSlots();
  for (std::size_t i = 0; i < kMaxWindows; ++i) {
    if (slots[i].used && !slots[i].destroying) {
      f(slots[i]);
    }
  }
}

}  // namespace win32
