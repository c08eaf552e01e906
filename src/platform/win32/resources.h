// The module's resources and the stock objects: the module's icons, the
// standard cursors and the stock brushes. Handles point at their records.
#pragma once

#include <module_resources.h>
#include <windows.h>

#include <cstdint>

namespace win32 {

// An icon is the module's resource record itself.
using Icon = MODULE_RESOURCE;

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
