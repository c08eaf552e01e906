// Window records: one per window of the program, each holding a window of
// the window system.
// Handles are checked in one place, FromHandle, which turns an HWND into its
// record or null; a handle of a destroyed window or a made-up one is never
// dereferenced.
#pragma once

#include <windows.h>

#include <cstdint>

#include "internal/frame_copy.h"
#include "internal/window_present.h"
#include "windowing/native_window.h"
#include "windowing/window_size.h"

namespace backends {
class Backend;
}

namespace win32 {

struct WindowClass;

// A window's record. Its painting state (the update region, whether the
// background is to be erased, whether the next frame must go whole) changes
// only through the functions below.
struct Window {
  bool used{};
  bool destroying{};           // destruction is under way: its messages are being sent
  std::uint16_t generation{};  // part of the handle: a reused slot gets a new one
  WindowClass* windowClass{};
  WNDPROC proc{};
  HINSTANCE instance{};
  DWORD style{};
  DWORD exStyle{};
  windowing::NativeWindow* native{};  // the window system's window
  int x{}, y{}, width{}, height{};    // the client area on the screen
  bool visible{};
  bool minimized{};
  bool maximized{};
  backends::Backend* backend{};  // what its frames go to the screen through (the native window's)
  bool gone{};                   // the server destroyed it under us (another client did)

  // The update region, which is the whole client area or nothing.
  void Invalidate(bool erase) {
    needsPaint = true;
    needsErase = needsErase || erase;
  }
  void Validate() {
    needsPaint = false;
    needsErase = false;
  }
  // True when a WM_PAINT is due: the region is not empty and the window shows.
  bool PaintDue() const { return needsPaint && visible; }
  // Whether the background is to be erased before painting; asking clears it.
  bool TakeErase() {
    const bool erase = needsErase;
    needsErase = false;
    return erase;
  }
  // Whatever the window shows now, the next frame presented goes whole.
  void MarkStale() { stale = true; }
  // Exposed, shown or resized: painted afresh, background first, and the next
  // frame whole.
  void Redraw() {
    Invalidate(true);
    MarkStale();
  }
  // The size its frames and fills are asked at: the client area's, or, where
  // frames of that size would be too large, the size they had.
  windowing::Size FrameSize() {
    frames = windowing::SizeToShow(width, height, frames);
    return frames;
  }
  // What of `frame` goes to the window: `changed`, or the whole frame when the
  // window shows something else than the last frame from `source`.
  RECT AreaToPresent(const void* source, const platform::FrameView& frame, const RECT& changed) const {
    return platform::AreaToPresent(stale, lastSource, source, frame, changed);
  }
  // The frame from `source` is what the window shows now.
  void Presented(const void* source) {
    stale = false;
    lastSource = source;
  }

 private:
  bool needsPaint = false;  // the update region is not empty
  bool needsErase = false;  // and the background is to be erased first
  bool stale = false;       // the window shows something else than the last frame presented
  windowing::Size frames;   // the size its frames and fills were last asked at
  const void* lastSource = nullptr;
};

// The one lookup of a handle: its window from creation until WM_NCDESTROY has
// been handled, during its destruction included, and null for any other
// handle. Every function of the API takes its window from here.
Window* FromHandle(HWND window);
HWND HandleOf(const Window& window);
// The window that holds `native`, unless its destruction is under way:
// events of the window system reach no window that is going.
Window* FromNative(const windowing::NativeWindow* native);
// Every window not being destroyed, in turn; `f` may destroy the one it is given.
template <class F>
void ForEachWindow(F f);

// Where a span of `size` from `from` ends, as far as a LONG goes: a window
// placed at the edge of the coordinates' range ends at that edge.
LONG FarEdge(int from, int size);

HWND CreateWindow(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
bool DestroyWindow(Window& window);
bool ShowWindow(Window& window, int command);
LRESULT Send(Window& window, UINT message, WPARAM wParam, LPARAM lParam);
// Paints the client area with `colour` (0x00RRGGBB), as the background brush does.
void FillClient(Window& window, std::uint32_t colour);
bool PresentFrame(Window& window, const void* source, const platform::FrameView& frame, const RECT& changed);
// True when the server destroyed the window under us (its X errors said so,
// or its back end's): the next look at the queue destroys it here too.
bool GoneOnServer(const Window& window);
// Destroys every window's window-system window without sending messages,
// as the platform does when a process ends.
void ReleaseAllWindows();

constexpr std::size_t kMaxWindows = windowing::kMostWindows;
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
