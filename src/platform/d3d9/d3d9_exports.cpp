// The runtime's one exported function.
#include <new>

#include "d3d9/d3d9_interface.h"

extern "C" IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion) {
  if (SDKVersion != D3D_SDK_VERSION) {
    return nullptr;
  }
  return new (std::nothrow) d3d9::Direct3D9();
}
