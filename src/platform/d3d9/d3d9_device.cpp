// Devices of the software runtime. Every entry point checks its arguments
// first and answers D3DERR_INVALIDCALL, writing nothing, when they are wrong.
#include "d3d9/d3d9_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "d3d9/d3d9_interface.h"
#include "internal/frame_copy.h"
#include "internal/window_present.h"

namespace d3d9 {

namespace {

constexpr DWORD kClearFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;

RECT Whole(const Surface& surface) { return RECT{0, 0, surface.Width(), surface.Height()}; }

bool Covers(const RECT& r, const Surface& surface) {
  return r.left <= 0 && r.top <= 0 && r.right >= surface.Width() && r.bottom >= surface.Height();
}

// A clear rectangle clipped to the surface (the viewport covers all of it).
RECT Clip(const D3DRECT& r, const Surface& surface) {
  return RECT{std::max<LONG>(r.x1, 0), std::max<LONG>(r.y1, 0), std::min<LONG>(r.x2, surface.Width()),
              std::min<LONG>(r.y2, surface.Height())};
}

template <class T>
void FillRect(T* pixels, int pitch, const RECT& r, T value) {
  for (LONG y = r.top; y < r.bottom; ++y) {
    std::fill(pixels + y * pitch + r.left, pixels + y * pitch + r.right, value);
  }
}

}  // namespace

Device::Device(Direct3D9& parent, HWND window, const D3DPRESENT_PARAMETERS& pp)
    : RefCounted(1),
      parent_(parent),
      window_(window),
      front_(*this, static_cast<int>(pp.BackBufferWidth), static_cast<int>(pp.BackBufferHeight), pp.BackBufferFormat) {
  const auto width = static_cast<int>(pp.BackBufferWidth);
  const auto height = static_cast<int>(pp.BackBufferHeight);
  backBuffers_.push_back(&front_);
  for (UINT i = 1; i < pp.BackBufferCount; ++i) {
    others_.push_back(std::make_unique<Surface>(*this, width, height, pp.BackBufferFormat));
    backBuffers_.push_back(others_.back().get());
  }
  if (pp.EnableAutoDepthStencil) {
    depth_ = std::make_unique<Surface>(*this, width, height, pp.AutoDepthStencilFormat);
  }
  width_ = width;
  height_ = height;
  // Every row starts unmarked; those past the last have only the tag.
  for (int y = 0; y < kMostSurfaceSide; ++y) {
    const std::uint32_t* start = y < height ? front_.Pixels() + static_cast<std::ptrdiff_t>(y) * width : nullptr;
    rowStarts_[y] = reinterpret_cast<std::uintptr_t>(start) | kUnmarkedRow;
  }
  parent_.AddRef();
}

Device::~Device() { parent_.Release(); }

Surface* Device::Own(IDirect3DSurface9* surface) {
  for (Surface* own : backBuffers_) {
    if (own == surface) {
      return own;
    }
  }
  if (depth_ != nullptr && depth_.get() == surface) {
    return depth_.get();
  }
  return nullptr;
}

void Device::MarkWritten(const RECT& r) {
  // The area's bounds are the first and last marks: a rectangle's own first
  // and last columns and rows are all it needs to mark.
  columnMarks_[r.left] = true;
  columnMarks_[r.right - 1] = true;
  rowMarks_[r.top] = true;
  rowMarks_[r.bottom - 1] = true;
  // Rows marked: one-pixel fills of them take the short path.
  rowStarts_[r.top] &= ~kUnmarkedRow;
  rowStarts_[r.bottom - 1] &= ~kUnmarkedRow;
}

void Device::Fold() {
  // Every fill marks a column and a row: no column marked, nothing written.
  // A mark is a bool, whose true is the byte 1.
  const auto width = static_cast<std::size_t>(width_);
  const auto height = static_cast<std::size_t>(height_);
  const auto* firstColumn = static_cast<const bool*>(std::memchr(columnMarks_, 1, width));
  if (firstColumn == nullptr) {
    return;
  }
  const auto* lastColumn = static_cast<const bool*>(memrchr(columnMarks_, 1, width));
  const auto* firstRow = static_cast<const bool*>(std::memchr(rowMarks_, 1, height));
  const auto* lastRow = static_cast<const bool*>(memrchr(rowMarks_, 1, height));
  // The area lies inside the surface, so its bounds fit a LONG.
  const RECT pending{static_cast<LONG>(firstColumn - columnMarks_), static_cast<LONG>(firstRow - rowMarks_),
                     static_cast<LONG>(lastColumn - columnMarks_ + 1), static_cast<LONG>(lastRow - rowMarks_ + 1)};
  std::fill(columnMarks_ + pending.left, columnMarks_ + pending.right, false);
  std::fill(rowMarks_ + pending.top, rowMarks_ + pending.bottom, false);
  for (LONG y = pending.top; y < pending.bottom; ++y) {
    rowStarts_[y] |= kUnmarkedRow;
  }
  platform::Unite(written_, pending);
  platform::Unite(changed_, pending);
}

void Device::FillColour(Surface& surface, const RECT& rect, D3DCOLOR colour) {
  FillRect(surface.Pixels(), surface.Width(), rect, colour);
  if (&surface == &front_) {
    MarkWritten(rect);
  }
}

HRESULT Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) {
  (void)Stencil;  // no stencil buffer exists to take it
  if ((Flags & ~kClearFlags) != 0 || (Count != 0 && pRects == nullptr)) {
    return D3DERR_INVALIDCALL;
  }
  if (((Flags & D3DCLEAR_ZBUFFER) != 0 && depth_ == nullptr) || (Flags & D3DCLEAR_STENCIL) != 0) {
    return D3DERR_INVALIDCALL;  // a D16 buffer has no stencil bits
  }

  Fold();
  Surface& target = *backBuffers_.front();
  const auto clearTarget = [&](const RECT& r) {
    if (Covers(r, target)) {
      // Only the pixels written since the last clear of this colour need it again.
      const RECT rewrite = uniform_ && uniformColour_ == Color ? written_ : Whole(target);
      FillRect(target.Pixels(), target.Width(), rewrite, Color);
      platform::Unite(changed_, rewrite);
      uniform_ = true;
      uniformColour_ = Color;
      written_ = RECT{};
    } else {
      FillColour(target, r, Color);
    }
  };
  // The depth value is read only for a depth clear; a NaN clears to the
  // nearest depth, as 0.0 does.
  const auto depthValue = [Z] {
    return static_cast<std::uint16_t>((std::isnan(Z) ? 0.0f : std::clamp(Z, 0.0f, 1.0f)) * 65535.0f + 0.5f);
  };

  const DWORD rectangles = Count == 0 ? 1 : Count;
  for (DWORD i = 0; i < rectangles; ++i) {
    const RECT r = Count == 0 ? Whole(target) : Clip(pRects[i], target);
    if (platform::IsEmpty(r)) {
      continue;
    }
    if ((Flags & D3DCLEAR_TARGET) != 0) {
      clearTarget(r);
    }
    if ((Flags & D3DCLEAR_ZBUFFER) != 0) {
      std::uint16_t* depth = nullptr;
      try {
        depth = depth_->Depth();
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      FillRect(depth, depth_->Width(), r, depthValue());
    }
  }
  return D3D_OK;
}

HRESULT Device::BeginScene() {
  if (inScene_) {
    return D3DERR_INVALIDCALL;
  }
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!inScene_) {
    return D3DERR_INVALIDCALL;
  }
  inScene_ = false;
  return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                              IDirect3DSurface9** ppBackBuffer) {
  if (ppBackBuffer == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  *ppBackBuffer = nullptr;
  if (iSwapChain != 0 || iBackBuffer >= backBuffers_.size() || Type != D3DBACKBUFFER_TYPE_MONO) {
    return D3DERR_INVALIDCALL;
  }
  Surface* surface = backBuffers_[iBackBuffer];
  surface->AddRef();  // the caller's reference, which also keeps this device alive
  *ppBackBuffer = surface;
  return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) {
  // The hill picture fills the back buffer one pixel at a time: those take
  // the shortest path. In 64 bits, so that no difference overflows.
  if (pSurface == &front_ && pRect != nullptr) {
    const RECT r = *pRect;
    const std::int64_t x = r.left;
    const std::int64_t y = r.top;
    if (std::int64_t{r.right} - x == 1 && std::int64_t{r.bottom} - y == 1 &&
        static_cast<std::uint64_t>(x) < static_cast<std::uint64_t>(width_) &&
        static_cast<std::uint64_t>(y) < static_cast<std::uint64_t>(kMostSurfaceSide)) {
      const std::uintptr_t row = rowStarts_[y];
      // A row marked since the last fold, most often; its column too, then
      // only read.
      if ((row & kUnmarkedRow) == 0) [[likely]] {
        reinterpret_cast<std::uint32_t*>(row)[x] = color;
        if (!columnMarks_[x]) [[unlikely]] {
          columnMarks_[x] = true;
        }
        return D3D_OK;
      }
    }
  }
  return ColorFillChecked(pSurface, pRect, color);
}

HRESULT Device::ColorFillChecked(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) {
  Surface* surface = Own(pSurface);
  if (surface == nullptr || surface->IsDepth()) {
    return D3DERR_INVALIDCALL;
  }
  if (pRect == nullptr) {
    FillColour(*surface, Whole(*surface), color);
    return D3D_OK;
  }
  const RECT r = *pRect;
  if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > surface->Width() ||
      r.bottom > surface->Height()) {
    return D3DERR_INVALIDCALL;
  }
  FillColour(*surface, r, color);
  return D3D_OK;
}

HRESULT Device::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                        const RGNDATA* pDirtyRegion) {
  (void)pDirtyRegion;  // a hint only; the runtime knows what changed
  // Source and destination rectangles are for the copy swap effect, which
  // this runtime presents whole.
  if (pSourceRect != nullptr || pDestRect != nullptr) {
    return D3DERR_INVALIDCALL;
  }
  const HWND window = hDestWindowOverride != nullptr ? hDestWindowOverride : window_;
  const Surface& frame = *backBuffers_.front();
  const platform::FrameView view{frame.Pixels(), frame.Width(), frame.Height(), frame.Width()};
  Fold();
  // A frame that goes to another window than the last one goes whole.
  const RECT changed = window == presentedWindow_ ? changed_ : Whole(frame);
  if (!platform::PresentToWindow(window, this, view, changed)) {
    return D3DERR_INVALIDCALL;
  }
  presentedWindow_ = window;
  changed_ = RECT{};
  return D3D_OK;
}

}  // namespace d3d9
