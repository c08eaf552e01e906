// The module's resources and the stock objects: icon 107, the standard
// cursors and the stock brushes. Handles point at records of this layer.
#pragma once

#include <windows.h>

#include <cstdint>

namespace win32 {

struct Icon {
  int width;
  int height;
  const std::uint32_t* pixels;  // ARGB
};

struct Brush {
  std::uint32_t colour;  // 0x00RRGGBB
  bool hollow;           // NULL_BRUSH paints nothing
};

HMODULE ModuleHandle();
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
HGDIOBJ StockObject(int index);

// The record a handle names, or null for a handle of no such object.
const Icon* FindIcon(HICON icon);
const Brush* FindBrush(HBRUSH brush);

}  // namespace win32
