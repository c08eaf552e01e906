// The compute floor: the picture's generation in its plainest fast form, one
// scalar loop over the cells with the picture's arithmetic and glibc's sine,
// built with the program's flags and no device; and the check that
// HillImage paints the same.
#include "shades.h"

#include <cmath>

#include "hill/hill_image.h"
#include "hill/random.h"
#include "support/memory_device.h"
#include "support/reference_picture.h"

namespace bench {

void GenerateShades(std::uint32_t& state, Shades& shades) {
  std::uint32_t s = state;
  int left = 0, top = 0, width = 0, height = 0, peak = 0;
  for (int row = 0; row < 128; ++row) {
    for (int col = 0; col < 128; ++col) {
      s = s * 214013u + 2531011u;
      const float chance = static_cast<float>((s >> 16) & 0x7FFFu) / 32767.0f;
      if (0.7f / 128.0f > chance && row > top + height && col > 8 && row > 8 && col < 120 && row < 120) {
        left = col;
        top = row;
        s = s * 214013u + 2531011u;
        width = static_cast<int>(static_cast<float>((s >> 16) & 0x7FFFu) / 32767.0f * 32.0f + 6.0f);
        width = col + width >= 128 ? 128 - col : width;
        width = col - width < 0 ? col : width;
        s = s * 214013u + 2531011u;
        height = static_cast<int>(static_cast<float>((s >> 16) & 0x7FFFu) / 32767.0f * 25.0f + 6.0f);
        height = row + height >= 128 ? 128 - row : height;
        height = row - height < 0 ? row : height;
        s = s * 214013u + 2531011u;
        peak = static_cast<int>(static_cast<float>((s >> 16) & 0x7FFFu) / 32767.0f * 40.0f + 60.0f);
      }
      int shade = 0;
      if (top <= row && row <= top + height && left <= col && col <= left + width && width != 0 && height != 0) {
        const float phaseX = static_cast<float>(col - left) * (3.1415925f / static_cast<float>(width));
        const float liftX = static_cast<float>(std::sin(static_cast<double>(phaseX)) * peak) / 100.0f;
        const float phaseY = static_cast<float>(row - top) * (3.1415925f / static_cast<float>(height));
        const float liftY = static_cast<float>(std::sin(static_cast<double>(phaseY)) * peak) / 100.0f;
        shade = static_cast<int>(liftX * liftY * 255.0f);
      }
      shades[static_cast<std::size_t>(row * 128 + col)] = static_cast<std::uint8_t>(shade & 0xFF);
    }
  }
  state = s;
}

// On the program's own device, presented into an in-memory window: the only
// device class of a benchmark binary is then the runtime's, as in the
// program, and the compiler treats Paint's fills as it does there.
bool ShadesMatchHillImage(int frames) {
  const std::uint32_t savedState = randomState;
  const HillImage savedImage = hillImage;
  bool same = true;
  {
    test::MemoryDevice device;
    hillImage.SetDevice(device.device);
    randomState = 1;
    std::uint32_t state = 1;
    Shades shades{};
    for (int i = 0; i < frames && same; ++i) {
      device.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
      hillImage.Paint();
      device.device->Present(nullptr, nullptr, nullptr, nullptr);
      GenerateShades(state, shades);
      same = state == randomState;
      for (int cell = 0; cell < 128 * 128 && same; ++cell) {
        const std::uint32_t s = shades[static_cast<std::size_t>(cell)];
        same = test::PixelAt(device.window, cell % 128 + 50, cell / 128 + 50) == ((s << 16) | (s << 8) | s);
      }
    }
  }
  randomState = savedState;
  hillImage = savedImage;
  return same;
}

}  // namespace bench
