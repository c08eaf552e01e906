// The draws of the hill picture: a draw's chance, and which draws start a
// hill, decided on the draw's result without the chance's division.
#pragma once

#include <cstdint>

#include "hill/random.h"

inline constexpr float kDrawDivisor = 32767.0f;
inline constexpr float kStartRate = 0.7f;

// The uniform value (the chance) of the draw that left the state at `state`.
[[gnu::always_inline]] inline float HillDraw(std::uint32_t state) {
  return static_cast<float>(RandomResult(state)) / kDrawDivisor;
}

// A cell starts a hill (where one may start) when its draw's chance is
// below 0.7 / 128, in single precision. The chance grows with the draw's
// result, so that is when the result is below the first one whose chance
// is not: found once, at compile time.
inline constexpr std::int32_t kFirstResultStartingNoHill = [] {
  const float bound = kStartRate / 128.0f;
  std::int32_t result = 0;
  while (result <= 32767 && bound > static_cast<float>(result) / kDrawDivisor) {
    ++result;
  }
  return result;
}();

[[gnu::always_inline]] inline bool StartsAHill(std::int32_t result) { return result < kFirstResultStartingNoHill; }
