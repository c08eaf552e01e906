// The frames' X8R8G8B8 pixels converted to a visual's own format a run at a
// time, with the processor's vector units: each channel of the result is
// the source's channel moved into place (a narrower one keeps its top bits,
// a wider one repeats them below), so a pixel is the visual's opaque bits
// OR'd with a few (shift, mask) terms, the same for every pixel. The paths: portable C++ vectors of four pixels (any
// processor, arm64 included), AVX2 (eight) and AVX-512 (sixteen); the
// fastest this processor runs is chosen on first use. Every path gives
// Convert()'s pixels exactly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "x11/pixel_format.h"

namespace x11 {

// A term of a conversion: the source pixel shifted by `shift` bits (left
// or right, as the list it is in says) and masked.
struct ConversionTerm {
  std::uint32_t shift = 0;
  std::uint32_t mask = 0;
};

// A pixel is opaque | T | ((T >> 8) & repeat), where T is the OR of the
// terms: each channel's top eight bits moved into place (only its top bits
// where it is narrower), and, where it is wider, those same eight bits
// again below them (they stand 8 bits higher in T: one shift for every
// channel at once).
struct Conversion {
  static constexpr int kMostTerms = 3;  // one a channel at most
  ConversionTerm left[kMostTerms];
  ConversionTerm right[kMostTerms];
  int leftCount = 0;
  int rightCount = 0;
  std::uint32_t repeat = 0;
  std::uint32_t opaque = 0;
  int bytesPerPixel = 4;
};

// The terms of `format`'s conversion (a channel of 1 to 16 bits), those of
// the same shift merged.
Conversion ConversionOf(const PixelFormat& format);

// `count` pixels of `from` converted into `to` (bytesPerPixel bytes each,
// in this machine's byte order; `to` need not be aligned).
void ConvertRun(const Conversion& conversion, const std::uint32_t* from, std::uint8_t* to, std::size_t count);

// A rectangle's rows: `height` runs of `width` pixels, `fromPitch` pixels
// apart in the source and `toPitch` bytes apart in the image.
struct Rows {
  const std::uint32_t* from;
  std::ptrdiff_t fromPitch;
  std::uint8_t* to;
  std::ptrdiff_t toPitch;
  std::size_t width;
  std::size_t height;
};
// Converts every row (ConvertRun's, with the conversion's set-up once).
void ConvertRows(const Conversion& conversion, const Rows& rows);

enum class ConvertPath : std::uint8_t { kPlain = 1, kAvx2 = 2, kAvx512 = 3 };
// Whether this build and this processor can take `path`.
bool CanConvertOn(ConvertPath path);
// The path ConvertRun takes; the fastest this processor runs unless a test
// or a benchmark chose another (false, and nothing changes, where it cannot).
ConvertPath ActiveConvertPath();
bool UseConvertPath(ConvertPath path);
const char* NameOf(ConvertPath path);

}  // namespace x11
