// The presentation parameters the program passes when it creates its device:
// the one definition that the tests compare against and make devices with.
#pragma once

#include <d3d9.h>

namespace test {

// The presentation parameters the program passes (with the back-buffer count
// it leaves at 0 and the runtime writes back as 1).
inline D3DPRESENT_PARAMETERS ProgramParameters() {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 800;
  pp.BackBufferHeight = 600;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return pp;
}

}  // namespace test
