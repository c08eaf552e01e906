// Keys for tests, through a connection of their own to an X server: the
// physical key with a server key code pressed (XTest), whatever the keymap
// puts on it, and the notices of a keymap change a client may make up.
#pragma once

#include <string>

namespace test {

// Presses and releases the key with the server's key code `code` (a
// kernel code plus 8) on the server `display`; false when it cannot.
bool PressKeycode(const std::string& display, unsigned code);
// Sends `window` `count` MappingNotify events (a keyboard map change) of its
// own making (XSendEvent), and waits until the server has sent them on.
bool SendMappingNotify(const std::string& display, unsigned long window, int count);

}  // namespace test
