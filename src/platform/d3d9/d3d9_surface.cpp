// Surfaces of the software runtime.
#include "d3d9/d3d9_surface.h"

#include "d3d9/d3d9_device.h"

namespace d3d9 {

Surface::Surface(Device& device, int width, int height, D3DFORMAT format)
    : RefCounted(0), device_(device), width_(width), height_(height), format_(format) {
  const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (format == D3DFMT_D16) {
    depth_.assign(size, 0xFFFFu);
  } else {
    colour_.assign(size, 0u);
  }
}

void Surface::OnFirstReference() { device_.AddRef(); }

// The device may go with this: it owns the surface.
void Surface::OnLastRelease() { device_.Release(); }

}  // namespace d3d9
