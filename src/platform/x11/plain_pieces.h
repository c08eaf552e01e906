// How a rectangle of an image goes to an X server in plain PutImage
// requests no longer than the server takes: bands of whole rows of the
// rectangle where a row fits in one request, else one row at a time in
// pieces as wide as fit. The longest request is the server's word (its
// connection set-up, or BIG-REQUESTS'), whatever it says: a server that
// takes less than the protocol's least still gets requests it takes, or none
// at all where not even one pixel fits.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "x11/pixel_format.h"

namespace x11 {

// PutImage's fixed part, and BIG-REQUESTS' longer length field.
constexpr std::size_t kPutImageHeaderBytes = 24;
constexpr std::size_t kBigLengthBytes = 4;
// The most bytes a request of the core protocol's 16-bit length can have.
constexpr std::size_t kMostCoreRequestBytes = std::size_t{0xFFFF} * 4;

// The bytes of a row of `pixels` in an image of `format`, padded to the
// format's scanline pad.
inline std::size_t RowBytes(const PixelFormat& format, std::size_t pixels) {
  const auto pad = static_cast<std::size_t>(format.scanlinePad);
  const std::size_t bits = pixels * static_cast<std::size_t>(format.bytesPerPixel) * 8;
  return (bits + pad - 1) / pad * pad / 8;
}

// The bytes of a PutImage request carrying `data` bytes of pixels.
inline std::size_t PutRequestBytes(std::size_t data) {
  const std::size_t bytes = kPutImageHeaderBytes + (data + 3) / 4 * 4;
  return bytes > kMostCoreRequestBytes ? bytes + kBigLengthBytes : bytes;
}

// A request's share of the rectangle: `columns` pixels of `rows` rows (a
// band of whole rows of it when `columns` is its width). None (0 x 0) where
// not even one pixel fits.
struct Piece {
  std::size_t columns = 0;
  std::size_t rows = 0;
};

inline Piece PieceOf(const PixelFormat& format, std::size_t width, std::size_t height, std::size_t maxRequestBytes) {
  if (width == 0 || height == 0 || maxRequestBytes < kPutImageHeaderBytes) {
    return {};
  }
  const std::size_t row = RowBytes(format, width);
  if (PutRequestBytes(row) <= maxRequestBytes) {
    // As many whole rows as fit, the longer length field counted where it is needed.
    for (const std::size_t header : {kPutImageHeaderBytes, kPutImageHeaderBytes + kBigLengthBytes}) {
      if (maxRequestBytes < header) {
        break;
      }
      const std::size_t rows = (maxRequestBytes - header) / 4 * 4 / row;
      if (rows > 0 && PutRequestBytes(rows * row) <= maxRequestBytes) {
        return {width, rows < height ? rows : height};
      }
    }
    return {width, 1};
  }
  // Rows split: the widest piece whose row fits, in whole scanline pads.
  const std::size_t room = (maxRequestBytes - kPutImageHeaderBytes) / 4 * 4;
  const auto pad = static_cast<std::size_t>(format.scanlinePad);
  const std::size_t columns = room * 8 / pad * pad / (static_cast<std::size_t>(format.bytesPerPixel) * 8);
  if (columns == 0) {
    return {};
  }
  return {columns < width ? columns : width, 1};
}

}  // namespace x11
