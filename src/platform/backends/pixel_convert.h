// The frames' X8R8G8B8 pixels converted to a visual's own format a run at a
// time, with the processor's vector units: each channel of the result is one
// or two bit fields of the source moved into place (a narrower channel keeps
// the source's top bits, a wider one repeats them), so a pixel is the
// visual's opaque bits OR'd with a few (shift, mask) terms, the same for
// every pixel. The paths: portable C++ vectors of four pixels (any
// processor, arm64 included), AVX2 (eight) and AVX-512 (sixteen); the
// fastest this processor runs is chosen on first use. Every path gives
// Convert()'s pixels exactly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backends/pixel_format.h"

namespace backends {

// A term of a conversion: (pixel << left >> right) & mask.
struct ConversionTerm {
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  std::uint32_t mask = 0;
};

struct Conversion {
  static constexpr int kMostTerms = 6;  // two a channel at most
  ConversionTerm terms[kMostTerms];
  int termCount = 0;
  std::uint32_t opaque = 0;
  int bytesPerPixel = 4;
};

// The terms of `format`'s conversion (a channel of 1 to 16 bits), those of
// the same shifts merged.
Conversion ConversionOf(const PixelFormat& format);

// `count` pixels of `from` converted into `to` (bytesPerPixel bytes each,
// in this machine's byte order; `to` need not be aligned).
void ConvertRun(const Conversion& conversion, const std::uint32_t* from, std::uint8_t* to, std::size_t count);

enum class ConvertPath : std::uint8_t { kPlain = 1, kAvx2 = 2, kAvx512 = 3 };
// Whether this build and this processor can take `path`.
bool CanConvertOn(ConvertPath path);
// The path ConvertRun takes; the fastest this processor runs unless a test
// or a benchmark chose another (false, and nothing changes, where it cannot).
ConvertPath ActiveConvertPath();
bool UseConvertPath(ConvertPath path);
const char* NameOf(ConvertPath path);

}  // namespace backends
