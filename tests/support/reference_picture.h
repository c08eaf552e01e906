// An independent reference of the hill picture: a plain scalar generator
// written straight from the picture's arithmetic, with its own random state
// in a local variable and no device. It shares no code with src/hill, so the
// tests can hold HillImage::Paint against it fill by fill, and the benchmarks
// use it as the least work a frame can cost.
#pragma once

#include <array>
#include <cstdint>

namespace reference {

constexpr int kSide = 128;

// The low byte of each cell's shade, row-major: the colour of cell i is the
// opaque gray Colour(shades[i]).
using Shades = std::array<std::uint8_t, kSide * kSide>;

// One hill as it started: its cell, each draw and the values it gave, before
// and after the edge limits.
struct Hill {
  int row, col, cellDraw;
  int widthDraw, widthDrawn, widthFinal;
  int heightDraw, heightDrawn, heightFinal;
  int peakDraw, peak;
  bool operator==(const Hill&) const = default;
};

// A frame starts at most 16 hills: each starts at least 7 rows below the
// last one, within rows 9 to 119.
struct Hills {
  std::array<Hill, 16> list{};
  int count = 0;
};

// The working fields of the picture as they stand after the last cell: the
// last cell's draw, lifts and shade, the phases of the last cell inside a
// hill, the hill that started last.
struct EndFields {
  float chance, phaseX, liftX, phaseY, liftY;
  int shade;
  int hillLeft, hillTop, hillWidth, hillHeight, hillPeak;
  bool operator==(const EndFields&) const = default;
};

// The generator state after each cell's draws, row-major: the state the
// cell's fill sees.
using CellStates = std::array<std::uint32_t, kSide * kSide>;

// Generates the frame that starts from generator state `state` and leaves
// `state` where the frame ends. `hills`, when given, receives the hills in
// the order they started; `end` the working fields after the last cell;
// `states` the state after each cell's draws.
void Generate(std::uint32_t& state, Shades& shades, Hills* hills = nullptr, EndFields* end = nullptr,
              CellStates* states = nullptr);

// The state after the frame that starts from `state`: the same draws as
// Generate, without the shades; `hills`, when given, receives its hills.
std::uint32_t SkipFrame(std::uint32_t state, Hills* hills = nullptr);

// The same as SkipFrame, many times faster: the cells where no hill can
// start are stepped over with one jump of the generator, the others tested
// eight at a time.
std::uint32_t WalkFrame(std::uint32_t state, Hills& hills);

// The opaque gray 0xFFssssss of a shade's low byte.
constexpr std::uint32_t Colour(std::uint8_t s) {
  return 0xFF000000u | (std::uint32_t{s} << 16) | (std::uint32_t{s} << 8) | std::uint32_t{s};
}

// A picture's colours, row-major: what its 16,384 fills paint.
using Colours = std::array<std::uint32_t, kSide * kSide>;
Colours ColoursOf(const Shades& shades);

// A 64-bit FNV-1a digest of a picture's colours in fill order.
std::uint64_t Digest(const Colours& colours);

// ---- what a window shows ---------------------------------------------------
// `at(x, y)` gives a shown pixel as 0x00RRGGBB; the picture's square covers
// pixels 50 to 177 in both directions, white all around it.

// A colour as a screen with `bits` bits a channel shows it, read back at 8
// bits with the narrower channel widened by repeating its bits; 8 bits or
// more show it as it is.
constexpr std::uint32_t AsShown(std::uint32_t colour, int bits) {
  if (bits >= 8) {
    return colour & 0xFFFFFFu;
  }
  std::uint32_t shown = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t v = ((colour >> shift) & 0xFFu) >> (8 - bits);
    shown |= ((v << (8 - bits)) | (v >> (2 * bits - 8))) << shift;
  }
  return shown;
}

// The pixels of a width x height window outside the square that are not white.
template <class At>
int WrongOutsideSquare(const At& at, int width, int height) {
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inside = x >= 50 && x <= 177 && y >= 50 && y <= 177;
      wrong += !inside && at(x, y) != 0xFFFFFFu ? 1 : 0;
    }
  }
  return wrong;
}

// True when the square shows `shades` (as a screen of `bits` bits a channel would).
template <class At>
bool SquareShows(const At& at, const Shades& shades, int bits = 8) {
  for (int row = 0; row < kSide; ++row) {
    for (int col = 0; col < kSide; ++col) {
      if (at(col + 50, row + 50) != AsShown(Colour(shades[static_cast<std::size_t>(row * kSide + col)]), bits)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace reference
