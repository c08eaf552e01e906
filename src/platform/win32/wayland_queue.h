// Frames into a Wayland window without SDL's renderer: a small ring of
// shared-memory buffers attached to the window's surface, each written again
// only once the compositor has released it. The buffers' events go to an
// event queue of their own, so that SDL never sees them; a wait for a buffer
// looks up every tenth of a second, so a close signal still ends the program.
#pragma once

#include "internal/window_present.h"

struct SDL_SysWMinfo;

namespace win32 {

class WaylandQueue;

// A queue for `window`, when SDL shows it through Wayland; null otherwise.
WaylandQueue* OpenWaylandQueue(const SDL_SysWMinfo& window);
void CloseWaylandQueue(WaylandQueue* queue);

// Shows `frame`, scaled to the `width` x `height` window, by one commit of a
// buffer; `area` (frame coordinates) bounds what changed since the frame
// before, the whole frame when the window's own content changed. False when
// the compositor is gone or no buffer could be had.
bool WaylandPresent(WaylandQueue& queue, const platform::FrameView& frame, const RECT& area, int width, int height);
// Fills the window with `colour` (0x00RRGGBB), as the background brush does.
bool WaylandFill(WaylandQueue& queue, std::uint32_t colour, int width, int height);

}  // namespace win32
