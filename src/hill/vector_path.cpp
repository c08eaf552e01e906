// Which of the vector paths this processor runs (CPUID, through the
// compiler's own check). A build without HILLS_VECTOR_PATHS has the plain
// path alone.
#include "hill/vector_path.h"

#include <initializer_list>

bool CanTake(VectorPath path) {
  switch (path) {
    case VectorPath::kPlain:
      return true;
#if defined(__x86_64__) && defined(HILLS_VECTOR_PATHS)
    case VectorPath::kAvx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case VectorPath::kAvx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") && CanTake(VectorPath::kAvx2);
#else
    case VectorPath::kAvx2:
    case VectorPath::kAvx512:
      return false;
#endif
  }
  return false;
}

VectorPath FastestPath() {
  for (VectorPath path : {VectorPath::kAvx512, VectorPath::kAvx2}) {
    if (CanTake(path)) {
      return path;
    }
  }
  return VectorPath::kPlain;
}

const char* NameOf(VectorPath path) {
  switch (path) {
    case VectorPath::kPlain:
      return "plain";
    case VectorPath::kAvx2:
      return "avx2";
    case VectorPath::kAvx512:
      return "avx512";
  }
  return "?";
}
