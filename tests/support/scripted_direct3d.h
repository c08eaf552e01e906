// A scripted adapter: a test double of the Direct3D object, linked in place
// of the runtime (it defines Direct3DCreate9), whose every answer a test sets
// and whose every call it logs with its arguments.
#pragma once

#include <d3d9.h>

#include <optional>
#include <string>
#include <vector>

#include "support/recording_device.h"

namespace test {

class ScriptedDirect3D final : public IDirect3D9 {
 public:
  // Nothing of the system queries interfaces.
  HRESULT QueryInterface(REFIID, void** ppvObject) override {
    *ppvObject = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override;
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

  // The script.
  std::vector<D3DDISPLAYMODE> modes;
  std::optional<UINT> modeCount;  // the count reported, if not the size of `modes`
  int enumFailsAt = -1;           // the mode index whose enumeration fails
  HRESULT checkDeviceTypeResult = D3D_OK;
  HRESULT checkDeviceFormatResult = D3D_OK;
  HRESULT getDeviceCapsResult = D3D_OK;
  DWORD vertexProcessingCaps = 0;
  HRESULT createDeviceResult = D3D_OK;

  // What was asked.
  std::vector<std::string> log;
  DWORD behaviourFlags = 0;
  HWND focusWindow = nullptr;
  D3DPRESENT_PARAMETERS presentParameters{};
  int references = 1;

  RecordingDevice device;                          // handed out by a successful CreateDevice
  std::vector<std::string>* releaseLog = nullptr;  // "direct3D" on each Release
};

// What Direct3DCreate9 returns: the scripted object, or null when
// `createFails` is set. `sdkVersion` is what it was called with.
extern ScriptedDirect3D* scripted;
extern bool createFails;
extern UINT sdkVersion;

}  // namespace test
