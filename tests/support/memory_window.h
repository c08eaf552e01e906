// An in-memory stand-in for the window layer: windows that are only a pixel
// buffer, into which the Direct3D runtime presents and from which tests read
// back what a frame showed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace test {

struct MemoryWindow {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // the client area, 0x00RRGGBB
  int presents = 0;
  RECT lastWritten{};  // what the last present wrote
  const void* lastSource = nullptr;
  bool stale = true;  // the window's own content changed: the next present sends all
};

// Creates a window whose client area is width x height, filled with `colour`.
HWND CreateMemoryWindow(int width, int height, std::uint32_t colour = 0);
void DestroyMemoryWindow(HWND window);
// The window `window` names, or null.
MemoryWindow* FindMemoryWindow(HWND window);
// The pixel (x, y) of the client area, without the unused top byte.
std::uint32_t PixelAt(HWND window, int x, int y);

}  // namespace test
