// A window's icon, from an icon of the module's resources: every image of it
// on X11 (_NET_WM_ICON holds each size, and the desktop picks the one it
// draws), the one nearest 32 pixels elsewhere.
#include "win32/window_icon.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>

namespace win32 {

namespace {

std::span<const MODULE_ICON_IMAGE> Images(const Icon& icon) {
  if (icon.data == nullptr || icon.count <= 0) {
    return {};
  }
  return {static_cast<const MODULE_ICON_IMAGE*>(icon.data), static_cast<std::size_t>(icon.count)};
}

#if defined(SDL_VIDEO_DRIVER_X11)
// _NET_WM_ICON: width, height and the ARGB pixels of each image in turn, as
// 32-bit values, which Xlib takes as longs. A large icon is more than one
// request holds without BIG-REQUESTS, so it goes in pieces, each appended to
// the last.
void SetXIcon(Display* display, ::Window window, std::span<const MODULE_ICON_IMAGE> images) {
  std::size_t count = 0;
  for (const MODULE_ICON_IMAGE& image : images) {
    if (image.width > 0 && image.height > 0 && image.pixels != nullptr) {
      count += 2 + static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    }
  }
  const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
  // Without the memory for it, the window keeps the window system's icon.
  std::unique_ptr<long, decltype(&std::free)> values(static_cast<long*>(std::malloc(count * sizeof(long))), &std::free);
  if (count == 0 || property == None || values == nullptr) {
    return;
  }
  long* at = values.get();
  for (const MODULE_ICON_IMAGE& image : images) {
    if (image.width > 0 && image.height > 0 && image.pixels != nullptr) {
      *at++ = image.width;
      *at++ = image.height;
      at = std::copy(image.pixels,
                     image.pixels + static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), at);
    }
  }
  long room = XExtendedMaxRequestSize(display);
  if (room == 0) {
    room = XMaxRequestSize(display);
  }
  // A ChangeProperty request is six 4-byte units before its data.
  const std::size_t piece = room > 64 ? static_cast<std::size_t>(room - 16) : 48;
  int mode = PropModeReplace;
  for (std::size_t done = 0; done < count; done += piece) {
    const std::size_t n = count - done < piece ? count - done : piece;
    XChangeProperty(display, window, property, XA_CARDINAL, 32, mode,
                    reinterpret_cast<const unsigned char*>(values.get() + done), static_cast<int>(n));
    mode = PropModeAppend;
  }
}
#endif

}  // namespace

void SetWindowIcon(SDL_Window* window, const SDL_SysWMinfo& info, const Icon& icon) {
  const auto images = Images(icon);
  const MODULE_ICON_IMAGE* nearest = nullptr;
  for (const MODULE_ICON_IMAGE& image : images) {
    if (image.width > 0 && image.height > 0 && image.pixels != nullptr &&
        (nearest == nullptr || std::abs(image.width - 32) < std::abs(nearest->width - 32))) {
      nearest = &image;
    }
  }
  if (nearest == nullptr) {
    return;  // the window system shows its default icon
  }
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) {
    SetXIcon(info.info.x11.display, info.info.x11.window, images);
    return;
  }
#else
  (void)info;
#endif
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(nearest->pixels), nearest->width, nearest->height,
                                         32, nearest->width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface != nullptr) {
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
  }
}

}  // namespace win32
