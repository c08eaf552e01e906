// Frame memory: see the header.
#include "backends/frame_memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace backends {

int MapFrameMemory(std::size_t bytes, void*& pixels) {
  // A file-size limit below a frame would end the process with SIGXFSZ at
  // the frame's ftruncate: such memory is not to be had, and the caller
  // shows frames the next way it knows.
  rlimit fileSize{};
  if (getrlimit(RLIMIT_FSIZE, &fileSize) == 0 && fileSize.rlim_cur != RLIM_INFINITY && bytes > fileSize.rlim_cur) {
    return -1;
  }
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
