// A device of the software runtime as the program creates it, presenting
// into an in-memory window: for the runtime's tests and the benchmarks.
#pragma once

#include <d3d9.h>

#include "support/memory_windows/memory_window.h"
#include "support/program_parameters.h"

namespace test {

// The program's device on an 800 x 600 in-memory window, its back buffer
// held, cleared white and presented once.
struct MemoryDevice {
  MemoryDevice() {
    window = CreateMemoryWindow(800, 600);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = ProgramParameters();
    d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }
  ~MemoryDevice() {
    backBuffer->Release();
    device->Release();
    d3d->Release();
    DestroyMemoryWindow(window);
  }
  MemoryDevice(const MemoryDevice&) = delete;
  MemoryDevice& operator=(const MemoryDevice&) = delete;

  HWND window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DSurface9* backBuffer = nullptr;
};

}  // namespace test
