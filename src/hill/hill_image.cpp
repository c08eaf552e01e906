// Generation and painting of the hill picture. Every floating-point value is
// single precision and every operation is rounded before the next (the build
// forbids contraction); the sine is the one step taken in double precision.
#include "hill/hill_image.h"

#include <cmath>

#include "hill/random.h"

constinit HillImage hillImage{};

namespace {

// The picture's top-left cell lands on back-buffer pixel (50, 50).
constexpr std::int32_t kPictureOrigin = 50;
// A hill starts only where 8 < col < columns - 8 and 8 < row < rows - 8.
constexpr std::int32_t kStartMargin = 8;

constexpr float kDrawDivisor = 32767.0f;
constexpr float kStartRate = 0.7f;
constexpr float kSizeBase = 6.0f;
constexpr float kPeakRange = 40.0f;
constexpr float kPeakBase = 60.0f;
// One unit in the last place below the float nearest to pi (0x40490FDA).
constexpr float kHalfPeriod = 3.1415925f;
constexpr float kPercent = 100.0f;
constexpr float kShadeScale = 255.0f;

float Draw() { return static_cast<float>(RandomNext()) / kDrawDivisor; }

// The lift of one direction: the sine is taken of the widened phase and
// multiplied by the peak in double precision; only that product is rounded.
float Lift(float phase, std::int32_t peak) {
  const float scaled = static_cast<float>(std::sin(static_cast<double>(phase)) * static_cast<double>(peak));
  return scaled / kPercent;
}

}  // namespace

std::int32_t HillImage::SetDevice(IDirect3DDevice9* newDevice) {
  device = newDevice;
  return 0;
}

// Kept out of the loop that calls it: inlined there, its working values
// would compete for registers with the loop's own, and the cells would
// mostly be worked on the stack.
[[gnu::noinline]] std::int32_t HillImage::Paint() {
  phaseX = 0.0f;
  liftX = 0.0f;
  phaseY = 0.0f;
  liftY = 0.0f;
  chance = 0.0f;
  shade = 0;
  columns = 128;
  rows = 128;
  // The empty hill: current until the first hill of the frame starts.
  hillLeft = 0;
  hillTop = 0;
  hillWidth = 0;
  hillHeight = 0;
  hillPeak = 0;

  if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
    return 0;
  }

  // The working values live in locals while the cells are visited, so that
  // they stay in registers across the fills; the fields take their final
  // values after the last cell. The fills still name the fields of the back
  // buffer and the pixel rectangle.
  IDirect3DDevice9* const target = device;
  IDirect3DSurface9* const surface = backBuffer;
  float cellChance = 0.0f;
  float cellPhaseX = 0.0f;
  float cellLiftX = 0.0f;
  float cellPhaseY = 0.0f;
  float cellLiftY = 0.0f;
  std::int32_t cellShade = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t peak = 0;
  constexpr std::int32_t kColumns = 128;
  constexpr std::int32_t kRows = 128;

  for (std::int32_t row = 0; row < kRows; ++row) {
    for (std::int32_t col = 0; col < kColumns; ++col) {
      cellChance = Draw();

      // Hills never share a row: a new one starts only below the current one.
      if (kStartRate / static_cast<float>(kColumns) > cellChance && row > top + height && col > kStartMargin &&
          row > kStartMargin && col < kColumns - kStartMargin && row < kRows - kStartMargin) {
        left = col;
        top = row;

        width = static_cast<std::int32_t>(Draw() * static_cast<float>(kColumns / 4) + kSizeBase);
        // The left limit compares col - width with 0 although the hill grows
        // to the right, so a hill near the left edge is at most col wide.
        if (col + width >= kColumns) {
          width = kColumns - col;
        }
        if (col - width < 0) {
          width = col;
        }

        height = static_cast<std::int32_t>(Draw() * static_cast<float>(kRows / 5) + kSizeBase);
        if (row + height >= kRows) {
          height = kRows - row;
        }
        if (row - height < 0) {
          height = row;
        }

        peak = static_cast<std::int32_t>(Draw() * kPeakRange + kPeakBase);
      }

      pixelRect.left = col + kPictureOrigin;
      pixelRect.top = row + kPictureOrigin;
      pixelRect.right = col + kPictureOrigin + 1;
      pixelRect.bottom = row + kPictureOrigin + 1;

      cellLiftX = 0.0f;
      cellLiftY = 0.0f;
      // The empty hill contains cell (0, 0) but has no extent to divide by.
      if (top <= row && row <= top + height && left <= col && col <= left + width && width != 0 && height != 0) {
        cellPhaseX = static_cast<float>(col - left) * (kHalfPeriod / static_cast<float>(width));
        cellLiftX = Lift(cellPhaseX, peak);
        cellPhaseY = static_cast<float>(row - top) * (kHalfPeriod / static_cast<float>(height));
        cellLiftY = Lift(cellPhaseY, peak);
      }

      // The phase at the last column can round just past pi, making the lift
      // slightly negative: truncation toward zero keeps that cell black.
      cellShade = static_cast<std::int32_t>(cellLiftX * cellLiftY * kShadeScale);
      const auto s = static_cast<D3DCOLOR>(cellShade) & 0xFFu;
      const D3DCOLOR colour = 0xFF000000u | (s * 0x10000u) | (s * 0x100u) | s;

      target->ColorFill(surface, &pixelRect, colour);
    }
  }

  chance = cellChance;
  phaseX = cellPhaseX;
  liftX = cellLiftX;
  phaseY = cellPhaseY;
  liftY = cellLiftY;
  shade = cellShade;
  hillLeft = left;
  hillTop = top;
  hillWidth = width;
  hillHeight = height;
  hillPeak = peak;

  backBuffer->Release();
  return 0;
}
