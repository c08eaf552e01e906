// The SDL window surface back end: see the header.
#include "backends/sdl_surface.h"

#include <SDL.h>

#include <new>

#include "internal/frame_copy.h"

namespace backends {

namespace {

// Each call asks SDL for the window's surface anew, since a resize invalidates the earlier one;
// sizes come from that surface, not from the width and height passed in. Present writes the frame
// into it and shows the part written, while Fill paints and shows all of it. The window is
// borrowed and not destroyed here.
class SdlSurface final : public Backend {
 public:
  explicit SdlSurface(SDL_Window* window) : window_(window) {}

  bool Present(const platform::FrameView& frame, const RECT& area, int width, int height) override;
  bool Fill(std::uint32_t colour, int width, int height) override;

 private:
  SDL_Window* window_;
};

bool SdlSurface::Present(const platform::FrameView& frame, const RECT& area, int, int) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) {
    return false;
  }
  RECT written{};
  const Uint32 format = surface->format->format;
  if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
      return false;
    }
    // SDL's pitch counts bytes, the target's 32-bit pixels: 3200 becomes 800.
    written = platform::CopyFrame(frame, area,
                                  platform::PixelTarget{static_cast<std::uint32_t*>(surface->pixels), surface->w,
                                                        surface->h, surface->pitch / 4});
    if (SDL_MUSTLOCK(surface)) {
      SDL_UnlockSurface(surface);
    }
  } else {
    // Another pixel format: SDL converts, the whole frame at once.
    SDL_Surface* wrapped =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(frame.pixels), frame.width, frame.height, 32,
                                           static_cast<int>(frame.pitch * 4), SDL_PIXELFORMAT_RGB888);
    if (wrapped == nullptr) {
      return false;
    }
    SDL_BlitScaled(wrapped, nullptr, surface, nullptr);
    // Frees SDL's wrapper alone; the pixels still belong to the frame.
    SDL_FreeSurface(wrapped);
    written = RECT{0, 0, surface->w, surface->h};
  }
  // With nothing written, nothing is shown and the call still succeeds.
  if (!platform::IsEmpty(written)) {
    const SDL_Rect rect{written.left, written.top, written.right - written.left, written.bottom - written.top};
    SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
  }
  return true;
}

bool SdlSurface::Fill(std::uint32_t colour, int, int) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) {
    return false;
  }
  // Packed for the surface's own format: 0x00FF8000 splits into 255, 128 and 0, which RGB565
  // stores as 0xFC00.
  SDL_FillRect(surface, nullptr,
               SDL_MapRGB(surface->format, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
  SDL_UpdateWindowSurface(window_);
  return true;
}

}  // namespace

// Null only when memory runs out; a missing window surface shows later, as false from Present or
// Fill.
Backend* OpenSdlSurface(SDL_Window* window) { return new (std::nothrow) SdlSurface(window); }

}  // namespace backends
