// A link seam of the window-layer tests: the program's requests for the
// keyboard's map go through here (the executable's definition is the one
// the layer's calls bind to), are counted, and go on to libxcb's own.
#include "platform/keymap_requests.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <cstdint>

namespace {

int requests = 0;

}  // namespace

extern "C" xcb_get_keyboard_mapping_cookie_t xcb_get_keyboard_mapping(xcb_connection_t* c, xcb_keycode_t first,
                                                                      std::uint8_t count) {
  using Real = xcb_get_keyboard_mapping_cookie_t (*)(xcb_connection_t*, xcb_keycode_t, std::uint8_t);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "xcb_get_keyboard_mapping"));
  ++requests;
  return real(c, first, count);
}

namespace test {

int KeymapRequests() { return requests; }

}  // namespace test
