// A surface of the software runtime: a CPU pixel buffer owned by its device.
// Its own references keep the device alive, as the platform's implicit
// surfaces do: the first reference a caller takes adds one to the device, the
// last one given back releases it.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d9/ref_counted.h"

namespace d3d9 {

class Device;

class Surface final : public RefCounted<Surface, IDirect3DSurface9> {
 public:
  Surface(Device& device, int width, int height, D3DFORMAT format);

  void OnFirstReference();
  void OnLastRelease();

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsDepth() const { return format_ == D3DFMT_D16; }
  std::uint32_t* Pixels() { return colour_.data(); }
  const std::uint32_t* Pixels() const { return colour_.data(); }
  // Allocates the depth values on first use; throws std::bad_alloc when it cannot.
  std::uint16_t* Depth();

 private:
  Device& device_;
  int width_;
  int height_;
  D3DFORMAT format_;
  std::vector<std::uint32_t> colour_;  // X8R8G8B8 surfaces
  std::vector<std::uint16_t> depth_;   // D16 surfaces, once first used
};

}  // namespace d3d9
