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

std::int32_t HillImage::Paint() {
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

  for (std::int32_t row = 0; row < rows; ++row) {
    for (std::int32_t col = 0; col < columns; ++col) {
      chance = Draw();

      // Hills never share a row: a new one starts only below the current one.
      if (kStartRate / static_cast<float>(columns) > chance && row > hillTop + hillHeight && col > kStartMargin &&
          row > kStartMargin && col < columns - kStartMargin && row < rows - kStartMargin) {
        hillLeft = col;
        hillTop = row;

        hillWidth = static_cast<std::int32_t>(Draw() * static_cast<float>(columns / 4) + kSizeBase);
        // The left limit compares col - width with 0 although the hill grows
        // to the right, so a hill near the left edge is at most col wide.
        if (col + hillWidth >= columns) {
          hillWidth = columns - col;
        }
        if (col - hillWidth < 0) {
          hillWidth = col;
        }

        hillHeight = static_cast<std::int32_t>(Draw() * static_cast<float>(rows / 5) + kSizeBase);
        if (row + hillHeight >= rows) {
          hillHeight = rows - row;
        }
        if (row - hillHeight < 0) {
          hillHeight = row;
        }

        hillPeak = static_cast<std::int32_t>(Draw() * kPeakRange + kPeakBase);
      }

      pixelRect.left = col + kPictureOrigin;
      pixelRect.top = row + kPictureOrigin;
      pixelRect.right = col + kPictureOrigin + 1;
      pixelRect.bottom = row + kPictureOrigin + 1;

      liftX = 0.0f;
      liftY = 0.0f;
      // The empty hill contains cell (0, 0) but has no extent to divide by.
      if (hillTop <= row && row <= hillTop + hillHeight && hillLeft <= col && col <= hillLeft + hillWidth &&
          hillWidth != 0 && hillHeight != 0) {
        phaseX = static_cast<float>(col - hillLeft) * (kHalfPeriod / static_cast<float>(hillWidth));
        liftX = Lift(phaseX, hillPeak);
        phaseY = static_cast<float>(row - hillTop) * (kHalfPeriod / static_cast<float>(hillHeight));
        liftY = Lift(phaseY, hillPeak);
      }

      // The phase at the last column can round just past pi, making the lift
      // slightly negative: truncation toward zero keeps that cell black.
      shade = static_cast<std::int32_t>(liftX * liftY * kShadeScale);
      const auto s = static_cast<D3DCOLOR>(shade) & 0xFFu;
      const D3DCOLOR colour = 0xFF000000u | (s * 0x10000u) | (s * 0x100u) | s;

      device->ColorFill(backBuffer, &pixelRect, colour);
    }
  }

  backBuffer->Release();
  return 0;
}
