// A test double of the display device that keeps every colour fill in a
// 128 x 128 picture (cell (row, col) is pixel (col + 50, row + 50)), logs the
// other calls in order and counts references, so that a test can hold what
// the system asked of the device against exact expectations.
#pragma once

#include <d3d9.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test {

constexpr int kCells = 128;
constexpr int kOrigin = 50;

using Picture = std::array<D3DCOLOR, kCells * kCells>;

class RecordingSurface final : public IDirect3DSurface9 {
 public:
  // Nothing of the system queries interfaces.
  HRESULT QueryInterface(REFIID, void** ppvObject) override {
    *ppvObject = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override {
    ++releases;
    return static_cast<ULONG>(--references);
  }
  int references = 0;
  int releases = 0;
};

class RecordingDevice final : public IDirect3DDevice9 {
 public:
  RecordingDevice();

  // Nothing of the system queries interfaces.

  HRESULT QueryInterface(REFIID, void** ppvObject) override {
    *ppvObject = nullptr;

    return E_NOINTERFACE;
  }

  ULONG AddRef() override { return static_cast<ULONG>(++references); }
  ULONG Release() override;
  HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                        IDirect3DSurface9** ppBackBuffer) override;
  HRESULT ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) override;
  HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                  const RGNDATA* pDirtyRegion) override;

  // Forgets the picture and the counts of the last frame, keeps the results.
  void ResetFrame();

  // Scripted results.
  HRESULT beginSceneResult = D3D_OK;
  HRESULT getBackBufferResult = D3D_OK;
  HRESULT colorFillResult = D3D_OK;

  // Called on every fill, after it has been recorded.
  std::function<void(const RECT&, D3DCOLOR)> onFill;

  RecordingSurface surface;
  Picture picture{};
  std::vector<std::string> log;                    // every call but the fills, in order
  std::vector<std::string>* releaseLog = nullptr;  // "device" on each Release
  std::vector<std::string>* presentLog = nullptr;  // "frame" on each Present
  int references = 1;
  int fills = 0;
  int badFills = 0;  // not one cell of the picture, wrong surface, or no reference held
};

D3DCOLOR Gray(int shade);
inline D3DCOLOR& At(Picture& picture, int row, int col) { return picture[row * kCells + col]; }
inline D3DCOLOR At(const Picture& picture, int row, int col) { return picture[row * kCells + col]; }

}  // namespace test
