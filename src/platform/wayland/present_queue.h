// Frames into a Wayland window: a small ring of shared-memory buffers
// attached to the window's surface, each written again only once the
// compositor has released it. A wait for a buffer, or for room in the
// compositor's socket, is the connection's own (wayland/connection.h): a
// close signal ends it, and so does a compositor that keeps its buffers too
// long or reads nothing. No buffer goes to a surface whose configure has not
// come.
#pragma once

#include <wayland-client.h>

#include <cstdint>

#include "backends/backend.h"

struct xdg_surface;

namespace wayland {

// Where a window's surface stands with the compositor's configures: the
// window's to set as they come, the queue's to answer. Configures that come
// between two commits are answered once, for the newest (xdg-shell lets a
// client pass over all but the last), just before the next commit.
struct Configures {
  xdg_surface* shellSurface = nullptr;
  bool configured = false;  // since the surface was last mapped afresh: buffers may go to it
  bool owed = false;        // `serial`, the newest, not answered yet
  std::uint32_t serial = 0;
};

// A queue for `surface`, whose configures `configures` follows (the
// window's, which outlives the queue); null without the memory for it.
backends::Backend* OpenPresentQueue(wl_surface* surface, Configures& configures);

}  // namespace wayland
