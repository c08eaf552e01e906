// Frame memory: see the header.
#include "backends/frame_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace backends {

int MapFrameMemory(std::size_t bytes, void*& pixels) {
  const int fd = memfd_create("hills-frame", MFD_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  pixels = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
    pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (pixels == MAP_FAILED) {
    pixels = nullptr;
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace backends
