// The recording device: see the header.
#include "support/recording_device.h"

#include <cstdio>

namespace test {

namespace {

// Answers device calls with scripted results and records them for a test. Pointers are logged only
// as null or ptr, so entries stay the same from run to run. GetBackBuffer lends out the one
// surface with a reference added, and ColorFill stores a colour only for that surface while a
// reference is held. ResetFrame clears the record between frames but leaves results, reference
// counts and the callback alone.
std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

std::string Pointer(const void* p) { return p == nullptr ? "null" : "ptr"; }

}  // namespace

D3DCOLOR Gray(int shade) {
  const auto s = static_cast<D3DCOLOR>(shade);
  // Expects a shade from 0 to 255: 128 gives 0xFF808080, while a larger one would spill into the
  // neighbouring channels.
  return 0xFF000000u | (s << 16) | (s << 8) | s;
}

RecordingDevice::RecordingDevice() { ResetFrame(); }

void RecordingDevice::ResetFrame() {
  picture.fill(0x00DEAD00u);  // a colour no fill makes: unfilled cells stand out
  log.clear();
  fills = 0;
  badFills = 0;
}

ULONG RecordingDevice::Release() {
  log.push_back("Release");
  // This list belongs to the test and survives ResetFrame, so it can show the order of releases
  // across several objects.
  if (releaseLog != nullptr) {
    releaseLog->emplace_back("device");
  }
  // Only counts; the object does not delete itself at zero, so a test can still inspect it.
  return static_cast<ULONG>(--references);
}

HRESULT RecordingDevice::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                               DWORD Stencil) {
  char text[128];
  std::snprintf(text, sizeof text, "Clear(%u, %s, %u, %s, %g, %u)", static_cast<unsigned>(Count),
                Pointer(pRects).c_str(), static_cast<unsigned>(Flags), Hex(Color).c_str(), static_cast<double>(Z),
                static_cast<unsigned>(Stencil));
  log.emplace_back(text);
  return D3D_OK;
}

HRESULT RecordingDevice::BeginScene() {
  log.emplace_back("BeginScene");
  return beginSceneResult;
}

HRESULT RecordingDevice::EndScene() {
  log.emplace_back("EndScene");
  return D3D_OK;
}

HRESULT RecordingDevice::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                                       IDirect3DSurface9** ppBackBuffer) {
  log.push_back("GetBackBuffer(" + std::to_string(iSwapChain) + ", " + std::to_string(iBackBuffer) + ", " +
                std::to_string(static_cast<unsigned>(Type)) + ")");
  // A scripted failure hands out null and adds no reference, so the caller has nothing to release.
  if (FAILED(getBackBufferResult)) {
    *ppBackBuffer = nullptr;
    return getBackBufferResult;
  }
  surface.AddRef();
  *ppBackBuffer = &surface;
  return D3D_OK;
}

HRESULT RecordingDevice::ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) {
  ++fills;
  // Turns pixels into cells: left 50 is column 0 and left 177 is column 127.
  const int col = pRect->left - kOrigin;
  const int row = pRect->top - kOrigin;
  // Right and bottom are exclusive, so cell (0, 0) is the rectangle 50, 50, 51, 51.
  const bool oneCell = col >= 0 && col < kCells && row >= 0 && row < kCells && pRect->right == pRect->left + 1 &&
                       pRect->bottom == pRect->top + 1;
  if (!oneCell || pSurface != &surface || surface.references <= 0) {
    ++badFills;
  } else {
    At(picture, row, col) = color;
  }
  // Runs for bad fills too, so the callback sees every call.
  if (onFill) {
    onFill(*pRect, color);
  }
  // A scripted failure is returned only after the fill has been recorded, so the picture shows
  // what was asked for even then.
  return colorFillResult;
}

HRESULT RecordingDevice::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                                 const RGNDATA* pDirtyRegion) {
  log.push_back("Present(" + Pointer(pSourceRect) + ", " + Pointer(pDestRect) + ", " + Pointer(hDestWindowOverride) +
                ", " + Pointer(pDirtyRegion) + ")");
  if (presentLog != nullptr) {
    presentLog->emplace_back("frame");
  }
  return D3D_OK;
}

}  // namespace test
