// The tests' in-memory window system: a window system of the layer's table
// (windowing/system.h) whose windows are only a pixel buffer, into which the
// Direct3D runtime presents through the real window layer and from which
// tests read back what a frame showed. A test program that links it gets it
// first in the list of systems: its windows are made by CreateWindowExA as
// the program's are, with no display.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "windowing/native_window.h"

namespace test {

struct MemoryWindow {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // the client area, 0x00RRGGBB
  int presents = 0;
  RECT lastWritten{};  // what the last present wrote
  int fills = 0;       // the background brush's
};

// Creates a visible borderless window whose client area is width x height,
// showing `colour`, through CreateWindowExA.
HWND CreateMemoryWindow(int width, int height, std::uint32_t colour = 0);
void DestroyMemoryWindow(HWND window);
// The pixels of the window `window` names, or null.
MemoryWindow* FindMemoryWindow(HWND window);
// The pixel (x, y) of the client area, without the unused top byte.
std::uint32_t PixelAt(HWND window, int x, int y);
// The window system says the window's content was lost (an expose): the
// layer reads it at its next look at the queue.
void ExposeMemoryWindow(HWND window);

// A window of the system made without the layer, for a test double of the
// layer (the scripted window manager); the caller deletes it.
windowing::NativeWindow* MakeMemoryNativeWindow(int width, int height);
// Its pixels.
MemoryWindow& PixelsOf(windowing::NativeWindow& window);

}  // namespace test
