// Device creation, frame drawing and device release. No result is reported:
// creation stops at the first failure, the frame and the release look at none.
#include "display/display_device.h"

#include "hill/hill_image.h"

constinit const std::int32_t screenWidth = 800;
constinit const std::int32_t screenHeight = 600;
constinit HWND mainWindow = nullptr;
constinit IDirect3D9* direct3D = nullptr;
constinit IDirect3DDevice9* displayDevice = nullptr;

void CreateDisplayDevice() {
  direct3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (direct3D == nullptr) {
    return;
  }

  // The 800 x 600, 60 Hz mode is a gate: nothing of it reaches the device.
  bool found = false;
  const auto modeCount = static_cast<std::int32_t>(direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8));
  D3DDISPLAYMODE d3ddm{};
  for (std::int32_t mode = 0; mode < modeCount; ++mode) {
    if (FAILED(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, static_cast<UINT>(mode), &d3ddm))) {
      return;
    }
    if (d3ddm.Width == static_cast<UINT>(screenWidth) && d3ddm.Height == static_cast<UINT>(screenHeight) &&
        d3ddm.Format == D3DFMT_X8R8G8B8 && d3ddm.RefreshRate == 60) {
      found = true;
      break;
    }
  }
  if (!found) {
    return;
  }

  // The check asks about full-screen use although the device is windowed.
  if (FAILED(direct3D->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE))) {
    return;
  }
  if (FAILED(direct3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                         D3DRTYPE_SURFACE, D3DFMT_D16))) {
    return;
  }
  D3DCAPS9 d3dCaps{};
  if (FAILED(direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &d3dCaps))) {
    return;
  }

  // Never D3DCREATE_FPU_PRESERVE: the picture's arithmetic is single precision.
  const DWORD behaviourFlags =
      d3dCaps.VertexProcessingCaps != 0 ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;

  D3DPRESENT_PARAMETERS d3dpp{};
  d3dpp.BackBufferWidth = static_cast<UINT>(screenWidth);
  d3dpp.BackBufferHeight = static_cast<UINT>(screenHeight);
  d3dpp.BackBufferFormat = D3DFMT_X8R8G8B8;
  d3dpp.BackBufferCount = 0;
  d3dpp.MultiSampleType = D3DMULTISAMPLE_NONE;
  d3dpp.MultiSampleQuality = 0;
  d3dpp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  d3dpp.hDeviceWindow = nullptr;  // frames show in the focus window, mainWindow
  d3dpp.Windowed = TRUE;
  d3dpp.EnableAutoDepthStencil = TRUE;
  d3dpp.AutoDepthStencilFormat = D3DFMT_D16;
  d3dpp.Flags = 0;
  d3dpp.FullScreen_RefreshRateInHz = 0;
  d3dpp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

  if (FAILED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mainWindow, behaviourFlags, &d3dpp,
                                    &displayDevice))) {
    return;
  }
  hillImage.SetDevice(displayDevice);
}

void DrawFrame() {
  // Without a device (creation failed or stopped early) there is nothing to
  // draw on, and the picture's random sequence is left where it stands.
  if (displayDevice == nullptr) {
    return;
  }
  displayDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
  displayDevice->BeginScene();
  hillImage.Paint();
  displayDevice->EndScene();
  displayDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

void ReleaseDisplayDevice() {
  if (displayDevice != nullptr) {
    displayDevice->Release();
  }
  if (direct3D != nullptr) {
    direct3D->Release();
  }
}
