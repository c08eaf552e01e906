// A device of the software runtime: CPU back buffers, an optional 16-bit
// depth buffer, the scene state, and presentation into the device window.
// No primitives are drawn: clears and colour fills are the only writes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "d3d9/d3d9_surface.h"
#include "d3d9/ref_counted.h"

namespace d3d9 {

class Direct3D9;

// The largest back buffer a device takes, in either direction.
constexpr int kMostSurfaceSide = 16384;

class Device final : public RefCounted<Device, IDirect3DDevice9> {
 public:
  // Takes a reference on `parent`, given back when the device goes.
  Device(Direct3D9& parent, HWND window, const D3DPRESENT_PARAMETERS& pp);

  void OnFirstReference() {}
  void OnLastRelease() { delete this; }

  HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                        IDirect3DSurface9** ppBackBuffer) override;
  HRESULT ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) override;
  HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                  const RGNDATA* pDirtyRegion) override;

 private:
  ~Device();

  // The surface of this device that `surface` names, or null: a pointer the
  // device did not hand out is never dereferenced.
  Surface* Own(IDirect3DSurface9* surface);
  void FillColour(Surface& surface, const RECT& rect, D3DCOLOR colour);
  // Every fill but the one-pixel fills of the presented back buffer's marked
  // rows; kept out of line so that those stay short.
  [[gnu::noinline, gnu::cold]] HRESULT ColorFillChecked(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color);
  // Folds the writes since the last clear or present into what those know.
  void Fold();
  // Marks `r` (inside the presented back buffer, not empty) as written.
  void MarkWritten(const RECT& r);

  Direct3D9& parent_;
  HWND window_;
  // The presented back buffer is part of the device: a fill tells it from
  // any other surface by its address alone, with nothing read. Any further
  // back buffers are owned apart; every back buffer, in order, is in
  // backBuffers_.
  Surface front_;
  std::vector<std::unique_ptr<Surface>> others_;
  std::vector<Surface*> backBuffers_;
  std::unique_ptr<Surface> depth_;
  bool inScene_ = false;

  // The presented back buffer, for the one-pixel fills of the picture, which
  // take the shortest path: its size, where each of its rows starts, and the
  // area written since the last clear or present, kept as marks, one a
  // column and one a row. A fill marks its first and last columns and rows
  // (a run of marks would be set with memset, which may change anything as
  // far as the compiler knows), and the area spans from the first marked
  // column to the last and from the first marked row to the last. A row's
  // start carries kUnmarkedRow until the row is marked, and again once the
  // marks are folded; a row past the back buffer's last is kUnmarkedRow
  // alone. So a one-pixel fill of a marked row reads the width, its row's
  // start (which is also the check of the height) and its column's mark,
  // and stores its pixel: a mark is stored only where none is yet, once a
  // frame for the picture's rows and columns (a store to another line of the
  // cache costs more than a test of what it holds); the first fill of a row
  // takes the checked path, whose marks of a row take its tag off. The rows
  // and the marks live in the device itself, reached from it; no pixel
  // store, no store of a caller's RECT and no mark can change the device's
  // other state as far as the compiler knows (none of it is of a 32-bit
  // integer type or a bool).
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  static constexpr std::uintptr_t kUnmarkedRow = 1;
  std::uintptr_t rowStarts_[kMostSurfaceSide] = {};
  bool columnMarks_[kMostSurfaceSide] = {};
  bool rowMarks_[kMostSurfaceSide] = {};

  // What the runtime knows of the presented back buffer, so that a frame
  // sends and clears no more than it must. `uniform_`: every pixel outside
  // `written_` holds `uniformColour_`. `changed_`: what differs from the
  // last frame presented.
  bool uniform_ = false;
  D3DCOLOR uniformColour_ = 0;
  RECT written_{};
  RECT changed_{};
  HWND presentedWindow_ = nullptr;  // where the last frame went
};

}  // namespace d3d9
