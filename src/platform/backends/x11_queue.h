// Frames into an X11 window the way a GPU driver queues them: a small ring of
// images in memory shared with the X server, which reads one while the
// program makes the next; an image is written again only after the server
// has said it is done with it. The images travel on a connection of the
// queue's own, so that their events never reach SDL. Where the server cannot
// attach the program's memory (a remote display, another IPC namespace), the
// queue puts plain images instead, at most a few frames ahead of the server.
#pragma once

#include "backends/backend.h"

struct SDL_SysWMinfo;

namespace backends {

// A queue for `window`, when SDL shows it through X11 on a true-colour
// visual (the 24-bit one takes X8R8G8B8 pixels as they are; 15-, 16-, 30-
// and 32-bit ones get each pixel converted). No queue without X11, nor where
// the queue's own connection cannot be made (a full server): SDL's window
// surface serves then. On a visual that cannot show the frames at all (8-bit
// colour maps), no queue and its depth; with no memory for one frame's
// image, no queue either.
Opening OpenX11Queue(const SDL_SysWMinfo& window);

}  // namespace backends
