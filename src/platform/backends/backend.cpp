// The choice of a window's back end: see the header.
#include "backends/backend.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "backends/sdl_surface.h"
#include "backends/wayland_queue.h"

namespace backends {

Opening OpenBackend(SDL_Window* window, const SDL_SysWMinfo& info) {
  Opening opening;
  if (info.subsystem == SDL_SYSWM_WAYLAND) {
    opening.backend = OpenWaylandQueue(info);
  }
  if (opening.backend == nullptr && opening.unsupportedDepth == 0 && !opening.outOfMemory) {
    opening.backend = OpenSdlSurface(window);
    opening.outOfMemory = opening.backend == nullptr;
  }
  return opening;
}

}  // namespace backends
