// How an X visual stores a pixel, and the conversion of the frames'
// X8R8G8B8 pixels to it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace x11 {

// How the window's visual stores a pixel: X8R8G8B8 as it stands (the usual
// 24-bit visual), or channels of other widths and places that each pixel is
// converted to (16 and 30 bits of depth, 32 with its alpha byte opaque).
struct Channel {
  int shift = 0;
  int bits = 0;
};

struct PixelFormat {
  std::uint8_t depth = 0;
  int bytesPerPixel = 4;
  int scanlinePad = 32;  // in bits
  bool native = false;
  Channel red, green, blue;
  std::uint32_t opaque = 0;  // bits set in every pixel: the alpha of a 32-bit visual
};

inline Channel ChannelOf(std::uint32_t mask) {
  Channel c;
  if (mask == 0) {
    return c;
  }
  while ((mask & 1u) == 0) {
    mask >>= 1;
    ++c.shift;
  }
  while ((mask & 1u) != 0) {
    mask >>= 1;
    ++c.bits;
  }
  return c;
}

// An 8-bit channel value widened or narrowed to `c.bits`, in its place;
// widening repeats the top bits, so that 255 stays full.
inline std::uint32_t Place(std::uint32_t value, const Channel& c) {
  const std::uint32_t v = c.bits <= 8 ? value >> (8 - c.bits) : (value << (c.bits - 8)) | (value >> (16 - c.bits));
  return v << c.shift;
}

inline std::uint32_t Convert(const PixelFormat& f, std::uint32_t xrgb) {
  return f.opaque | Place((xrgb >> 16) & 0xFFu, f.red) | Place((xrgb >> 8) & 0xFFu, f.green) |
         Place(xrgb & 0xFFu, f.blue);
}

// Stores a converted pixel at column `x` of an image's row.
inline void StorePixel(const PixelFormat& f, std::uint8_t* row, LONG x, std::uint32_t pixel) {
  if (f.bytesPerPixel == 2) {
    const auto narrow = static_cast<std::uint16_t>(pixel);
    std::memcpy(row + x * 2, &narrow, 2);
  } else {
    std::memcpy(row + x * 4, &pixel, 4);
  }
}

}  // namespace x11
