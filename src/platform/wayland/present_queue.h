// Frames into a Wayland window: a small ring of shared-memory buffers
// attached to the window's surface, each written again only once the
// compositor has released it. A wait for a buffer is the connection's own
// (wayland/connection.h): a close signal ends it, and so does a compositor
// that keeps its buffers too long.
#pragma once

#include <wayland-client.h>

#include "backends/backend.h"

namespace wayland {

// A queue for `surface`, whose first configure has been answered; null
// without the memory for it.
backends::Backend* OpenPresentQueue(wl_surface* surface);

}  // namespace wayland
