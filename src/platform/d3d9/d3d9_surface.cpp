// Surfaces of the software runtime.
#include "d3d9/d3d9_surface.h"

#include "d3d9/d3d9_device.h"

namespace d3d9 {

Surface::Surface(Device& device, int width, int height, D3DFORMAT format)
    : RefCounted(0), device_(device), width_(width), height_(height), format_(format) {
  // A depth buffer takes its memory when it is first cleared: nothing else
  // of this runtime reads or writes one.
  if (format != D3DFMT_D16) {
    colour_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
  }
}

std::uint16_t* Surface::Depth() {
  if (depth_.empty()) {
    depth_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0xFFFFu);
  }
  return depth_.data();
}

void Surface::OnFirstReference() { device_.AddRef(); }

// The device may go with this: it owns the surface.
void Surface::OnLastRelease() { device_.Release(); }

}  // namespace d3d9
