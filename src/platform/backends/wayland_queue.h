// Frames into a Wayland window without SDL's renderer: a small ring of
// shared-memory buffers attached to the window's surface, each written again
// only once the compositor has released it. The buffers' events go to an
// event queue of their own, so that SDL never sees them; a wait for a buffer
// looks up every tenth of a second, so a close signal still ends the program.
#pragma once

#include "backends/backend.h"

struct SDL_SysWMinfo;

namespace backends {

// A queue for `window`, when SDL shows it through Wayland and the compositor
// offers shared memory; null otherwise.
Backend* OpenWaylandQueue(const SDL_SysWMinfo& window);

}  // namespace backends
