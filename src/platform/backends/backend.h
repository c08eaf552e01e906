// A window's display back end: what its frames and its background go
// through to the screen. Each window system's window has its own: the X11
// queue (x11/present_queue.h: shared-memory images, or plain puts), the
// Wayland queue (wayland/present_queue.h: shared-memory buffers).
#pragma once

#include <windows.h>

#include <cstdint>

#include "internal/window_present.h"

namespace backends {

// The longest side of a window's frames: an 8K screen's, and more. No window
// system is asked for a larger window (windowing/window_size.h).
constexpr int kLargestSide = 8192;
// The most pixels a window's frames may have.
constexpr std::int64_t kMostFramePixels = std::int64_t{kLargestSide} * kLargestSide;

class Backend {
 public:
  Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  virtual ~Backend() = default;

  // Shows `frame`, scaled to the `width` x `height` client area. `area`, in
  // frame coordinates, bounds what changed since the frame before; the whole
  // frame when the window's own content changed. Waits only while every
  // image is still with the display. False when the window or the
  // connection is gone, or nothing could take the frame.
  virtual bool Present(const platform::FrameView& frame, const RECT& area, int width, int height) = 0;
  // Fills the client area with `colour` (0x00RRGGBB), as the background brush does.
  virtual bool Fill(std::uint32_t colour, int width, int height) = 0;
  // True once the display has said that the window no longer exists
  // (another client destroyed it).
  virtual bool WindowGone() const { return false; }
};

// What opening a window's back end came to: the back end (the caller's to
// delete), or why the window cannot show frames at all: a visual that
// cannot (8-bit colour maps, its depth here), no memory for one frame, or
// a display that can be sent none (`refusal` says why). Prints nothing.
struct OpenedBackend {
  Backend* backend = nullptr;
  int unsupportedDepth = 0;
  bool outOfMemory = false;
  const char* refusal = nullptr;
};

}  // namespace backends
