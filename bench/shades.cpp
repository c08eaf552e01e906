// The shade generator: the tests' independent reference of the picture,
// without a device; and the check that HillImage paints the same.
#include "shades.h"

#include "hill/hill_image.h"
#include "hill/random.h"
#include "support/memory_device.h"
#include "support/reference_picture.h"

namespace bench {

void GenerateShades(std::uint32_t& state, Shades& shades) { reference::Generate(state, shades); }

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
