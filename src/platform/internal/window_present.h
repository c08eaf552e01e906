// The seam between the Direct3D 9 runtime and the window layer: the runtime
// hands a window its frame and the part of it that changed, and the window
// puts it on the screen. Platform-internal; not part of windows.h.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace platform {

// A frame of 32-bit X8R8G8B8 pixels; `pitch` counts pixels from one row to
// the next.
struct FrameView {
  const std::uint32_t* pixels;
  int width;
  int height;
  std::ptrdiff_t pitch;
};

// Shows `frame` over the whole client area of `window`, scaled when the sizes
// differ. `changed` bounds what differs from the frame that `source` last
// presented into this window; an empty rectangle means nothing did. The
// window sends the whole frame instead whenever its own content changed
// meanwhile (an expose, the background brush, a resize) or another source
// presented last. Returns false when `window` is not a live window.
bool PresentToWindow(HWND window, const void* source, const FrameView& frame, const RECT& changed);

// The rule every window keeps: what of a frame from `source` goes to it is
// `changed`, or the whole frame when the window is stale (shows something
// else than the last frame presented) or last showed a frame from another
// source.
inline RECT AreaToPresent(bool stale, const void* lastSource, const void* source, const FrameView& frame,
                          const RECT& changed) {
  return stale || lastSource != source ? RECT{0, 0, frame.width, frame.height} : changed;
}

}  // namespace platform
