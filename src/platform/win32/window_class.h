// Window classes: registration, lookup by name and instance, unregistration.
#pragma once

#include <windows.h>

namespace win32 {

struct WindowClass {
  bool used;
  char name[256];
  HINSTANCE instance;
  UINT style;
  WNDPROC proc;
  HICON icon;
  HICON iconSmall;
  HCURSOR cursor;
  HBRUSH background;
  int windows;  // live windows of the class
};

ATOM RegisterClass(const WNDCLASSEXA& wc);
// Fails while a window of the class exists.
bool UnregisterClass(LPCSTR name, HINSTANCE instance);
WindowClass* FindClass(LPCSTR name, HINSTANCE instance);

}  // namespace win32
