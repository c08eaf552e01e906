// Resources of the program's module and the stock objects. The module holds
// one resource, icon 107, a small picture of hills; cursors are the
// standard ones, which the window system draws itself.
#include "win32/resources.h"

#include <array>

namespace win32 {

namespace {

constexpr int kIconId = 107;

constexpr std::uint32_t kIcon107Pixels[] = {
#include "win32/icon_107.inc"
};
constexpr Icon kIcon107{32, 32, kIcon107Pixels};
static_assert(sizeof kIcon107Pixels == 32 * 32 * sizeof(std::uint32_t));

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
  if (instance != ModuleHandle() || name == nullptr || !IsIntResource(name) || ResourceId(name) != kIconId) {
    return nullptr;
  }
  return reinterpret_cast<HICON>(const_cast<Icon*>(&kIcon107));
}

const Icon* FindIcon(HICON icon) {
  return icon == reinterpret_cast<HICON>(const_cast<Icon*>(&kIcon107)) ? &kIcon107 : nullptr;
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
