// Frames into an X11 window the way a GPU driver queues them: a small ring of
// images in memory shared with the X server, which reads one while the
// program makes the next; an image is written again only after the server
// has said it is done with it. The images travel on the window's own
// connection, whose events reach the queue first. Where the server cannot
// attach the program's memory (a remote display, another IPC namespace), the
// queue puts plain images instead, at most a few frames ahead of the server.
#pragma once

#include <xcb/xcb.h>

#include "backends/backend.h"

namespace x11 {

// The window a queue shows frames in, on the connection of x11/connection.h.
struct PresentTarget {
  xcb_window_t window = 0;
  const xcb_visualtype_t* visual = nullptr;
  int depth = 0;
  int width = 0;
  int height = 0;
};

// A queue for a window on a true-colour visual (the 24-bit one takes
// X8R8G8B8 pixels as they are; 15-, 16-, 30- and 32-bit ones get each pixel
// converted). On a visual that cannot show the frames at all (8-bit colour
// maps), no queue and its depth; with no memory for one frame's image, no
// queue either.
backends::OpenedBackend OpenPresentQueue(const PresentTarget& target);

}  // namespace x11
