// The program module's resources and the platform's stock objects. The
// module's resources are read from its resource section, whatever the
// module put there; the platform's own are the standard cursors, which the
// window system draws itself, and the stock brushes.
#include "win32/resources.h"

#include <module_resources.h>

#include <array>
#include <span>

// Bounds of the module's resource section, set by the linker; both null in
// a module that has no resources.
extern "C" {
extern const MODULE_RESOURCE* const __start_module_resources[] __attribute__((weak));
extern const MODULE_RESOURCE* const __stop_module_resources[] __attribute__((weak));
}

namespace win32 {

namespace {

std::span<const MODULE_RESOURCE* const> ModuleResources() {
  if (__start_module_resources == nullptr || __stop_module_resources == nullptr) {
    return {};
  }
  return {__start_module_resources, __stop_module_resources};
}

constinit const char moduleAnchor = 0;  // its address is the module handle

// The standard cursors (IDC_ARROW and its neighbours), by identifier.
struct Cursor {
  WORD id;
};
constexpr std::array<Cursor, 6> kCursors = {{{32512}, {32513}, {32514}, {32515}, {32516}, {32649}}};

// WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH.
constexpr std::array<Brush, 6> kStockBrushes = {{
    {0xFFFFFF, false},
    {0xC0C0C0, false},
    {0x808080, false},
    {0x404040, false},
    {0x000000, false},
    {0x000000, true},
}};

bool IsIntResource(LPCSTR name) { return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0; }

WORD ResourceId(LPCSTR name) { return static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name)); }

}  // namespace

HMODULE ModuleHandle() { return reinterpret_cast<HMODULE>(const_cast<char*>(&moduleAnchor)); }

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  // Resources are numbered; a named one is never found.
  if (instance != ModuleHandle() || name == nullptr || !IsIntResource(name)) {
    return nullptr;
  }
  for (const MODULE_RESOURCE* resource : ModuleResources()) {
    if (resource != nullptr && resource->type == RESOURCE_ICON && resource->id == ResourceId(name)) {
      return reinterpret_cast<HICON>(const_cast<MODULE_RESOURCE*>(resource));
    }
  }
  return nullptr;
}

const Icon* FindIcon(HICON icon) {
  for (const MODULE_RESOURCE* resource : ModuleResources()) {
    if (resource != nullptr && resource->type == RESOURCE_ICON &&
        icon == reinterpret_cast<HICON>(const_cast<MODULE_RESOURCE*>(resource))) {
      return resource;
    }
  }
  return nullptr;
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  // The standard cursors belong to the system, not to a module.
  if (instance != nullptr || name == nullptr || !IsIntResource(name)) {
    return nullptr;
  }
  for (const Cursor& cursor : kCursors) {
    if (cursor.id == ResourceId(name)) {
      return reinterpret_cast<HCURSOR>(const_cast<Cursor*>(&cursor));
    }
  }
  return nullptr;
}

HGDIOBJ StockObject(int index) {
  if (index < 0 || index >= static_cast<int>(kStockBrushes.size())) {
    return nullptr;
  }
  return reinterpret_cast<HGDIOBJ>(const_cast<Brush*>(&kStockBrushes[static_cast<std::size_t>(index)]));
}

const Brush* FindBrush(HBRUSH brush) {
  for (const Brush& stock : kStockBrushes) {
    if (brush == reinterpret_cast<HBRUSH>(const_cast<Brush*>(&stock))) {
      return &stock;
    }
  }
  return nullptr;
}

}  // namespace win32
