// The in-memory window layer: see the header. It answers the two window
// functions the runtime asks (IsWindow, GetClientRect) and the present seam.
#include "support/memory_window.h"

#include <map>
#include <memory>

#include "internal/frame_copy.h"
#include "internal/window_present.h"

namespace test {

namespace {

// Keeps each window as a pixel buffer in one map, keyed by handle, which owns it.
// CreateMemoryWindow adds an entry, PresentToWindow copies frames into it, and PixelAt reads them
// back. A handle that is not in the map counts as no window, which the lookups report as null or
// FALSE. A pointer from FindMemoryWindow is valid until DestroyMemoryWindow erases that entry.
std::map<HWND, std::unique_ptr<MemoryWindow>>& Windows() {
  static std::map<HWND, std::unique_ptr<MemoryWindow>> windows;
  return windows;
}

}  // namespace

HWND CreateMemoryWindow(int width, int height, std::uint32_t colour) {
  static std::uintptr_t next = 0x1000;
  auto window = std::make_unique<MemoryWindow>();
  window->width = width;
  window->height = height;
  window->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour);
  // Handles run 0x1010, 0x1020 and so on and are not reused, so the handle of a destroyed window
  // does not find a newer one.
  const auto handle = reinterpret_cast<HWND>(next += 0x10);
  Windows()[handle] = std::move(window);
  return handle;
}

void DestroyMemoryWindow(HWND window) { Windows().erase(window); }

MemoryWindow* FindMemoryWindow(HWND window) {
  const auto it = Windows().find(window);
  return it == Windows().end() ? nullptr : it->second.get();
}

std::uint32_t PixelAt(HWND window, int x, int y) {
  // The window must exist and the point must lie inside it; neither is checked.
  const MemoryWindow* w = FindMemoryWindow(window);
  return w->pixels[static_cast<std::size_t>(y * w->width + x)] & 0x00FFFFFFu;
}

}  // namespace test

extern "C" BOOL IsWindow(HWND hWnd) { return test::FindMemoryWindow(hWnd) != nullptr ? TRUE : FALSE; }

extern "C" BOOL GetClientRect(HWND hWnd, RECT* lpRect) {
  const test::MemoryWindow* w = test::FindMemoryWindow(hWnd);
  if (w == nullptr || lpRect == nullptr) {
    return FALSE;
  }
  *lpRect = RECT{0, 0, w->width, w->height};
  return TRUE;
}

namespace platform {

bool PresentToWindow(HWND window, const void* source, const FrameView& frame, const RECT& changed) {
  test::MemoryWindow* w = test::FindMemoryWindow(window);
  if (w == nullptr) {
    return false;
  }
  // Must come before the updates below, since the area depends on the stale flag and source left
  // by the previous present.
  const RECT area = AreaToPresent(w->stale, w->lastSource, source, frame, changed);
  w->lastWritten = CopyFrame(frame, area, PixelTarget{w->pixels.data(), w->width, w->height, w->width});
  w->lastSource = source;
  w->stale = false;
  ++w->presents;
  return true;
}

}  // namespace platform
