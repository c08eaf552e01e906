// Keys for tests: see the header.
#include "support/key_presses.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace test {

bool PressKeycode(const std::string& display, unsigned code) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) {
    return false;
  }
  // XTestFakeKeyEvent gives 0 when the server lacks XTEST; a press that fails sends no release.
  const bool ok =
      XTestFakeKeyEvent(d, code, True, CurrentTime) != 0 && XTestFakeKeyEvent(d, code, False, CurrentTime) != 0;
  XSync(d, False);
  XCloseDisplay(d);
  return ok;
}

bool SendMappingNotify(const std::string& display, unsigned long window, int count) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    XEvent event{};
    event.xmapping.type = MappingNotify;
    event.xmapping.display = d;
    event.xmapping.window = window;
    event.xmapping.request = MappingKeyboard;
    // Key codes 8 to 255 (8 + 248 - 1), the whole range X allows, so the change covers the full
    // keyboard.
    event.xmapping.first_keycode = 8;
    event.xmapping.count = 248;
    // With an empty mask the server gives the event to the client that created the window,
    // whatever that client selected.
    XSendEvent(d, window, False, NoEventMask, &event);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

}  // namespace test
