// Frames through SDL's own window surface: under X11 its software
// framebuffer, under Wayland a texture of a renderer. The back end of a
// window that no queue of ours can serve (a full X server, a compositor
// without shared memory).
#pragma once

#include "backends/backend.h"

namespace backends {

Backend* OpenSdlSurface(SDL_Window* window);

}  // namespace backends
