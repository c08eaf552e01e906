// The adapter of the software runtime and the creation of its devices.
// Arguments are checked first and answered with the platform's results.
#include "d3d9/d3d9_interface.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <new>

#include "d3d9/d3d9_device.h"
#include "internal/one_line.h"

namespace d3d9 {

namespace {

constexpr std::array<D3DDISPLAYMODE, 8> kModes = {{
    {640, 480, 60, D3DFMT_X8R8G8B8},
    {800, 600, 60, D3DFMT_X8R8G8B8},
    {800, 600, 75, D3DFMT_X8R8G8B8},
    {1024, 768, 60, D3DFMT_X8R8G8B8},
    {1280, 720, 60, D3DFMT_X8R8G8B8},
    {1280, 1024, 60, D3DFMT_X8R8G8B8},
    {1600, 900, 60, D3DFMT_X8R8G8B8},
    {1920, 1080, 60, D3DFMT_X8R8G8B8},
}};

// The largest back buffer a device accepts in either direction.
constexpr UINT kMaxBackBufferSize = kMostSurfaceSide;
constexpr UINT kMaxBackBuffers = 3;
constexpr DWORD kVertexProcessingFlags =
    D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING;

bool IsDisplayFormat(D3DFORMAT format) { return format == D3DFMT_X8R8G8B8; }

bool IsValidInterval(UINT interval) {
  return interval == D3DPRESENT_INTERVAL_DEFAULT || interval == D3DPRESENT_INTERVAL_ONE ||
         interval == D3DPRESENT_INTERVAL_IMMEDIATE;
}

// Exactly one kind of vertex processing must be asked for.
bool IsValidBehaviour(DWORD flags) {
  const DWORD processing = flags & kVertexProcessingFlags;
  return processing != 0 && (processing & (processing - 1)) == 0;
}

// Checks the presentation parameters against what a windowed device of this
// runtime supports, filling in the defaults the platform fills in.
bool AcceptParameters(D3DPRESENT_PARAMETERS& pp, HWND deviceWindow) {
  // Full-screen devices would need a mode switch, which this runtime does not make.
  if (!pp.Windowed || pp.FullScreen_RefreshRateInHz != 0) {
    return false;
  }
  if (pp.SwapEffect != D3DSWAPEFFECT_DISCARD && pp.SwapEffect != D3DSWAPEFFECT_FLIP &&
      pp.SwapEffect != D3DSWAPEFFECT_COPY) {
    return false;
  }
  if (pp.BackBufferCount > kMaxBackBuffers || (pp.SwapEffect == D3DSWAPEFFECT_COPY && pp.BackBufferCount > 1)) {
    return false;
  }
  if (!IsValidInterval(pp.PresentationInterval)) {
    return false;
  }
  if (pp.MultiSampleType != D3DMULTISAMPLE_NONE || pp.MultiSampleQuality != 0) {
    return false;
  }
  if (pp.BackBufferFormat != D3DFMT_X8R8G8B8 && pp.BackBufferFormat != D3DFMT_UNKNOWN) {
    return false;
  }
  if (pp.EnableAutoDepthStencil != FALSE && pp.AutoDepthStencilFormat != D3DFMT_D16) {
    return false;
  }
  RECT client{};
  if (!GetClientRect(deviceWindow, &client)) {
    return false;
  }
  // A windowed device takes the display's format and the window's size for
  // what the caller leaves open.
  if (pp.BackBufferFormat == D3DFMT_UNKNOWN) {
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  }
  if (pp.BackBufferWidth == 0) {
    pp.BackBufferWidth = static_cast<UINT>(client.right - client.left);
  }
  if (pp.BackBufferHeight == 0) {
    pp.BackBufferHeight = static_cast<UINT>(client.bottom - client.top);
  }
  if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0 || pp.BackBufferWidth > kMaxBackBufferSize ||
      pp.BackBufferHeight > kMaxBackBufferSize) {
    return false;
  }
  if (pp.BackBufferCount == 0) {
    pp.BackBufferCount = 1;
  }
  return true;
}

}  // namespace

UINT Direct3D9::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) {
  if (Adapter != D3DADAPTER_DEFAULT || !IsDisplayFormat(Format)) {
    return 0;
  }
  return static_cast<UINT>(kModes.size());
}

HRESULT Direct3D9::EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) {
  if (Adapter != D3DADAPTER_DEFAULT || !IsDisplayFormat(Format) || Mode >= kModes.size() || pMode == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  *pMode = kModes[Mode];
  return D3D_OK;
}

HRESULT Direct3D9::CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                   D3DFORMAT BackBufferFormat, BOOL bWindowed) {
  if (Adapter != D3DADAPTER_DEFAULT) {
    return D3DERR_INVALIDCALL;
  }
  if (DevType != D3DDEVTYPE_HAL || !IsDisplayFormat(AdapterFormat)) {
    return D3DERR_NOTAVAILABLE;
  }
  // A windowed device may leave its back-buffer format to the display's.
  if (BackBufferFormat == D3DFMT_X8R8G8B8 || (bWindowed && BackBufferFormat == D3DFMT_UNKNOWN)) {
    return D3D_OK;
  }
  return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                                     D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) {
  if (Adapter != D3DADAPTER_DEFAULT) {
    return D3DERR_INVALIDCALL;
  }
  if (DeviceType != D3DDEVTYPE_HAL || !IsDisplayFormat(AdapterFormat) || RType != D3DRTYPE_SURFACE) {
    return D3DERR_NOTAVAILABLE;
  }
  if (Usage == D3DUSAGE_DEPTHSTENCIL && CheckFormat == D3DFMT_D16) {
    return D3D_OK;
  }
  if ((Usage == 0 || Usage == D3DUSAGE_RENDERTARGET) && CheckFormat == D3DFMT_X8R8G8B8) {
    return D3D_OK;
  }
  return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) {
  if (Adapter != D3DADAPTER_DEFAULT || pCaps == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  if (DeviceType != D3DDEVTYPE_HAL) {
    return D3DERR_NOTAVAILABLE;
  }
  *pCaps = D3DCAPS9{};
  pCaps->DeviceType = D3DDEVTYPE_HAL;
  pCaps->AdapterOrdinal = D3DADAPTER_DEFAULT;
  pCaps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
  pCaps->MaxTextureWidth = kMaxBackBufferSize;
  pCaps->MaxTextureHeight = kMaxBackBufferSize;
  pCaps->VertexProcessingCaps = kVertexProcessingCaps;
  return D3D_OK;
}

HRESULT Direct3D9::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                                D3DPRESENT_PARAMETERS* pPresentationParameters,
                                IDirect3DDevice9** ppReturnedDeviceInterface) {
  if (ppReturnedDeviceInterface == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  *ppReturnedDeviceInterface = nullptr;
  if (Adapter != D3DADAPTER_DEFAULT || DeviceType != D3DDEVTYPE_HAL || pPresentationParameters == nullptr ||
      !IsValidBehaviour(BehaviorFlags)) {
    return D3DERR_INVALIDCALL;
  }
  // Frames show in the device window, which defaults to the focus window.
  D3DPRESENT_PARAMETERS pp = *pPresentationParameters;
  const HWND deviceWindow = pp.hDeviceWindow != nullptr ? pp.hDeviceWindow : hFocusWindow;
  if ((hFocusWindow != nullptr && !IsWindow(hFocusWindow)) || deviceWindow == nullptr || !IsWindow(deviceWindow) ||
      !AcceptParameters(pp, deviceWindow)) {
    return D3DERR_INVALIDCALL;
  }

  Device* device = nullptr;
  try {
    device = new Device(*this, deviceWindow, pp);
  } catch (const std::bad_alloc&) {
    // The program goes on without a device and shows nothing: say why, once.
    static bool reported = false;
    platform::SayOnce(reported, "cannot create the display device: not enough memory");
    return E_OUTOFMEMORY;
  }
  *pPresentationParameters = pp;
  *ppReturnedDeviceInterface = device;
  return D3D_OK;
}

}  // namespace d3d9
