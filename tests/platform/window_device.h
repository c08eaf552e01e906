// A Direct3D device of the program's own parameters on a window of the
// tests, at the window's size, with its back buffer: made through the
// runtime, given back in order (the back buffer, the device, the Direct3D
// object, each the last reference).
#pragma once

#include <gtest/gtest.h>

#include <d3d9.h>
#include <windows.h>

#include "support/program_parameters.h"

namespace test {

struct WindowDevice {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DSurface9* backBuffer = nullptr;

  // Call through ASSERT_NO_FATAL_FAILURE.
  void Make(HWND window, int width, int height) {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = ProgramParameters();
    pp.BackBufferWidth = static_cast<UINT>(width);
    pp.BackBufferHeight = static_cast<UINT>(height);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
  }

  void Release() {
    if (backBuffer != nullptr) {
      backBuffer->Release();
      backBuffer = nullptr;
    }
    if (device != nullptr) {
      EXPECT_EQ(device->Release(), 0u);
      device = nullptr;
    }
    if (d3d != nullptr) {
      EXPECT_EQ(d3d->Release(), 0u);
      d3d = nullptr;
    }
  }
};

}  // namespace test
