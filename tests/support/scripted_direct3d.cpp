// The scripted adapter: see the header.
#include "support/scripted_direct3d.h"

namespace test {

// While this is null, Direct3DCreate9 returns null even without `createFails`, so a test points it
// at its own object before the tested code asks for one.
ScriptedDirect3D* scripted = nullptr;
bool createFails = false;
UINT sdkVersion = 0;

namespace {

// Renders arguments as logged text: Args({0, 22}) gives "(0, 22)". A size above 1 means that a
// value already follows the bracket, so a comma is due.
std::string Args(std::initializer_list<unsigned long long> values) {
  std::string text = "(";
  for (unsigned long long v : values) {
    if (text.size() > 1) {
      text += ", ";
    }
    text += std::to_string(v);
  }
  return text + ")";
}

}  // namespace

// Counts down without deleting, since the object belongs to the test. From the initial count of 1,
// one Release returns 0.
ULONG ScriptedDirect3D::Release() {
  log.emplace_back("Release");
  if (releaseLog != nullptr) {
    releaseLog->emplace_back("direct3D");
  }
  return static_cast<ULONG>(--references);
}

UINT ScriptedDirect3D::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) {
  log.push_back("GetAdapterModeCount" + Args({Adapter, Format}));
  // An override lets the reported count disagree with the modes that can be enumerated.
  return modeCount.value_or(static_cast<UINT>(modes.size()));
}

HRESULT ScriptedDirect3D::EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) {
  log.push_back("EnumAdapterModes" + Args({Adapter, Format, Mode}));
  // Indexes past the end of `modes` fail too, which matters when `modeCount` promises more than
  // the list holds.
  if (static_cast<int>(Mode) == enumFailsAt || Mode >= modes.size()) {
    return D3DERR_INVALIDCALL;
  }
  *pMode = modes[Mode];
  return D3D_OK;
}

HRESULT ScriptedDirect3D::CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                          D3DFORMAT BackBufferFormat, BOOL bWindowed) {
  log.push_back("CheckDeviceType" +
                Args({Adapter, DevType, AdapterFormat, BackBufferFormat, static_cast<unsigned long long>(bWindowed)}));
  return checkDeviceTypeResult;
}

HRESULT ScriptedDirect3D::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                                            D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) {
  log.push_back("CheckDeviceFormat" + Args({Adapter, DeviceType, AdapterFormat, Usage, RType, CheckFormat}));
  return checkDeviceFormatResult;
}

HRESULT ScriptedDirect3D::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) {
  log.push_back("GetDeviceCaps" + Args({Adapter, DeviceType}));
  // The structure is written on success alone; fields not set here are zero.
  if (SUCCEEDED(getDeviceCapsResult)) {
    *pCaps = D3DCAPS9{};
    pCaps->DeviceType = D3DDEVTYPE_HAL;
    pCaps->VertexProcessingCaps = vertexProcessingCaps;
  }
  return getDeviceCapsResult;
}

HRESULT ScriptedDirect3D::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                                       D3DPRESENT_PARAMETERS* pPresentationParameters,
                                       IDirect3DDevice9** ppReturnedDeviceInterface) {
  log.push_back("CreateDevice" + Args({Adapter, DeviceType, BehaviorFlags}));
  // Recorded before the result is decided, so a test can inspect the request of a failed creation
  // too.
  focusWindow = hFocusWindow;
  behaviourFlags = BehaviorFlags;
  presentParameters = *pPresentationParameters;
  if (FAILED(createDeviceResult)) {
    return createDeviceResult;
  }
  *ppReturnedDeviceInterface = &device;
  return D3D_OK;
}

}  // namespace test

extern "C" IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion) {
  test::sdkVersion = SDKVersion;
  return test::createFails ? nullptr : test::scripted;
}
