// The class table: a fixed number of classes, names compared without regard
// to case as the platform does. Integer atoms as names are not supported.
#include "win32/window_class.h"

#include <strings.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace win32 {

namespace {

constexpr std::size_t kMaxClasses = 32;
constexpr ATOM kFirstAtom = 0xC000;

constinit std::array<WindowClass, kMaxClasses> classes{};

bool IsName(LPCSTR name) {
  // The order matters: a value below 0x10000 is an integer atom, not an address, so it is turned
  // away before name[0] and strlen read through it. The length limit, at most 255 characters,
  // leaves room for the terminator, which the strcpy in RegisterClass relies on.
  return name != nullptr && (reinterpret_cast<std::uintptr_t>(name) >> 16) != 0 && name[0] != '\0' &&
         std::strlen(name) < sizeof(WindowClass::name);
}

}  // namespace

WindowClass* FindClass(LPCSTR name, HINSTANCE instance) {
  if (!IsName(name)) {
    return nullptr;
  }
  for (WindowClass& c : classes) {
    if (c.used && c.instance == instance && strcasecmp(c.name, name) == 0) {
      return &c;
    }
  }
  return nullptr;
}

ATOM RegisterClass(const WNDCLASSEXA& wc) {
  if (wc.cbSize != sizeof(WNDCLASSEXA) || wc.lpfnWndProc == nullptr || !IsName(wc.lpszClassName) || wc.cbClsExtra < 0 ||
      wc.cbWndExtra < 0 || FindClass(wc.lpszClassName, wc.hInstance) != nullptr) {
    return 0;
  }
  for (std::size_t i = 0; i < classes.size(); ++i) {
    WindowClass& c = classes[i];
    if (!c.used) {
      c = WindowClass{};
      c.used = true;
      std::strcpy(c.name, wc.lpszClassName);
      c.instance = wc.hInstance;
      c.style = wc.style;
      c.proc = wc.lpfnWndProc;
      c.icon = wc.hIcon;
      c.iconSmall = wc.hIconSm;
      c.cursor = wc.hCursor;
      c.background = wc.hbrBackground;
      // The atom follows from the slot: index 3 gives 0xC003, and a slot taken again gives the
      // same atom. It is never 0, the failure result.
      return static_cast<ATOM>(kFirstAtom + i);
    }
  }
  return 0;
}

bool UnregisterClass(LPCSTR name, HINSTANCE instance) {
  WindowClass* c = FindClass(name, instance);
  // Window records point at their class slot, so one with live windows must not become free for
  // another class.
  if (c == nullptr || c->windows > 0) {
    return false;
  }
  c->used = false;
  return true;
}

}  // namespace win32
