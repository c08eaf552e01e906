// The shade generator: the arithmetic of HillImage::Paint, step for step,
// without the device.
#include "shades.h"

#include <cmath>

#include "hill/hill_image.h"
#include "hill/random.h"

namespace bench {

namespace {

std::int32_t Next(std::uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
}

float Draw(std::uint32_t& state) { return static_cast<float>(Next(state)) / 32767.0f; }

float Lift(float phase, std::int32_t peak) {
  return static_cast<float>(std::sin(static_cast<double>(phase)) * static_cast<double>(peak)) / 100.0f;
}

// A device that keeps the shades of the fills it is asked for.
class ShadeDevice final : public IDirect3DDevice9 {
 public:
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }
  HRESULT BeginScene() override { return D3D_OK; }
  HRESULT EndScene() override { return D3D_OK; }
  HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9** out) override {
    *out = &surface;
    return D3D_OK;
  }
  HRESULT ColorFill(IDirect3DSurface9*, const RECT* r, D3DCOLOR colour) override {
    shades[static_cast<std::size_t>((r->top - 50) * 128 + (r->left - 50))] = static_cast<std::uint8_t>(colour);
    return D3D_OK;
  }
  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return D3D_OK; }

  class Surface final : public IDirect3DSurface9 {
   public:
    DWORD AddRef() override { return 1; }
    DWORD Release() override { return 0; }
  } surface;
  Shades shades{};
};

}  // namespace

void GenerateShades(std::uint32_t& state, Shades& shades) {
  constexpr std::int32_t columns = 128;
  constexpr std::int32_t rows = 128;
  std::int32_t left = 0, top = 0, width = 0, height = 0, peak = 0;
  for (std::int32_t row = 0; row < rows; ++row) {
    for (std::int32_t col = 0; col < columns; ++col) {
      const float chance = Draw(state);
      if (0.7f / static_cast<float>(columns) > chance && row > top + height && col > 8 && row > 8 &&
          col < columns - 8 && row < rows - 8) {
        left = col;
        top = row;
        width = static_cast<std::int32_t>(Draw(state) * static_cast<float>(columns / 4) + 6.0f);
        if (col + width >= columns) {
          width = columns - col;
        }
        if (col - width < 0) {
          width = col;
        }
        height = static_cast<std::int32_t>(Draw(state) * static_cast<float>(rows / 5) + 6.0f);
        if (row + height >= rows) {
          height = rows - row;
        }
        if (row - height < 0) {
          height = row;
        }
        peak = static_cast<std::int32_t>(Draw(state) * 40.0f + 60.0f);
      }
      float liftX = 0.0f;
      float liftY = 0.0f;
      if (top <= row && row <= top + height && left <= col && col <= left + width && width != 0 && height != 0) {
        liftX = Lift(static_cast<float>(col - left) * (3.1415925f / static_cast<float>(width)), peak);
        liftY = Lift(static_cast<float>(row - top) * (3.1415925f / static_cast<float>(height)), peak);
      }
      shades[static_cast<std::size_t>(row * columns + col)] =
          static_cast<std::uint8_t>(static_cast<std::int32_t>(liftX * liftY * 255.0f) & 0xFF);
    }
  }
}

bool ShadesMatchHillImage(int frames) {
  const std::uint32_t savedState = randomState;
  const HillImage savedImage = hillImage;
  ShadeDevice device;
  hillImage.SetDevice(&device);
  randomState = 1;
  std::uint32_t state = 1;
  bool same = true;
  Shades shades{};
  for (int i = 0; i < frames && same; ++i) {
    hillImage.Paint();
    GenerateShades(state, shades);
    same = shades == device.shades && state == randomState;
  }
  randomState = savedState;
  hillImage = savedImage;
  return same;
}

}  // namespace bench
