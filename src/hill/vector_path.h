// The instruction sets the picture's hot loops are built for, one path each,
// every path giving the same doubles, floats and pixels: the portable C++
// that every processor runs (arm64 included), AVX2 with FMA (four doubles
// or eight floats a vector) and AVX-512 (eight doubles or sixteen floats).
// The fastest path this processor runs is chosen once, on first use.
#pragma once

#include <cstdint>

enum class VectorPath : std::uint8_t { kPlain = 1, kAvx2 = 2, kAvx512 = 3 };

// Whether this build and this processor can take `path`.
bool CanTake(VectorPath path);
// The fastest path this processor can take.
VectorPath FastestPath();
// "plain", "avx2", "avx512".
const char* NameOf(VectorPath path);

// One choice of path (the sines', Paint's): none until it is first asked
// for, then the fastest, unless a test or a benchmark chose another. A
// constant-initialised global of this type runs no code before it is used.
struct ChosenPath {
  VectorPath path{};

  VectorPath Active() {
    if (path == VectorPath{}) {
      path = FastestPath();
    }
    return path;
  }
  // False, and nothing changes, when this build or processor cannot take it.
  bool Use(VectorPath wanted) {
    if (!CanTake(wanted)) {
      return false;
    }
    path = wanted;
    return true;
  }
};
