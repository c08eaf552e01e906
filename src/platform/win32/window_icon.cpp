// An SDL window's icon: the image of the module's icon nearest 32 pixels.
#include "win32/window_icon.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>

namespace win32 {

namespace {

std::span<const MODULE_ICON_IMAGE> Images(const Icon& icon) {
  // A negative count must stop here: cast to size_t it would become a huge length.
  if (icon.data == nullptr || icon.count <= 0) {
    return {};
  }
  return {static_cast<const MODULE_ICON_IMAGE*>(icon.data), static_cast<std::size_t>(icon.count)};
}

}  // namespace

void SetWindowIcon(SDL_Window* window, const Icon& icon) {
  const auto images = Images(icon);
  const MODULE_ICON_IMAGE* nearest = nullptr;
  for (const MODULE_ICON_IMAGE& image : images) {
    // Only the width is measured, and a tie keeps the earlier image: with widths 16 and 48, both
    // 16 away, the first listed wins.
    if (image.width > 0 && image.height > 0 && image.pixels != nullptr &&
        (nearest == nullptr || std::abs(image.width - 32) < std::abs(nearest->width - 32))) {
      nearest = &image;
    }
  }
  if (nearest == nullptr) {
    return;  // the window system shows its default icon
  }
  // The surface borrows the icon's pixels, four bytes each with no row padding, so SDL_FreeSurface
  // below releases the surface but not them.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(nearest->pixels), nearest->width, nearest->height,
                                         32, nearest->width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface != nullptr) {
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
  }
}

}  // namespace win32
