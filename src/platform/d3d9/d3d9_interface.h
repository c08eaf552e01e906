// The Direct3D 9 object of the software runtime: one adapter with a fixed
// list of display modes, its capabilities, and the creation of devices.
#pragma once

#include "d3d9/ref_counted.h"

namespace d3d9 {

// The vertex processing capabilities the adapter reports: none, since the
// runtime draws no primitives; callers choose software vertex processing.
constexpr DWORD kVertexProcessingCaps = 0;

class Direct3D9 final : public RefCounted<Direct3D9, IDirect3D9> {
 public:
  Direct3D9() : RefCounted(1) {}

  void OnFirstReference() {}
  void OnLastRelease() { delete this; }

  UINT GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override;
  HRESULT EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) override;
  HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat, D3DFORMAT BackBufferFormat,
                          BOOL bWindowed) override;
  HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                            D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
  HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) override;
  HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                       D3DPRESENT_PARAMETERS* pPresentationParameters,
                       IDirect3DDevice9** ppReturnedDeviceInterface) override;

 private:
  ~Direct3D9() = default;
};

}  // namespace d3d9
