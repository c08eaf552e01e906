// Puts the system's globals back to their load-time values when a test
// fixture is made and again when it goes, so that no test sees what another
// left: the random state 1, the hill image all zero, and (for tests that link
// the display) no Direct3D object, device or main window.
#pragma once

#include "display/display_device.h"
#include "hill/hill_image.h"
#include "hill/random.h"

namespace test {

struct HillGlobals {
  HillGlobals() { Reset(); }
  ~HillGlobals() { Reset(); }
  HillGlobals(const HillGlobals&) = delete;
  HillGlobals& operator=(const HillGlobals&) = delete;
  static void Reset() {
    randomState = 1;
    hillImage = HillImage{};
  }
};

// Only tests that link the display use these; the others never name its globals.
struct SystemGlobals : HillGlobals {
  SystemGlobals() { Reset(); }
  ~SystemGlobals() { Reset(); }
  static void Reset() {
    direct3D = nullptr;
    displayDevice = nullptr;
    mainWindow = nullptr;
  }
};

}  // namespace test
