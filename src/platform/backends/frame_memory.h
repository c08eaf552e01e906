// Memory for frames that a display server maps: a memfd, which nothing else
// can open, passed to the server by its descriptor.
#pragma once

#include <cstddef>

namespace backends {

// Makes `bytes` of such memory and maps it here (`pixels`); returns its
// descriptor, which the caller passes on and closes, or -1 (nothing made).
int MapFrameMemory(std::size_t bytes, void*& pixels);

}  // namespace backends
