// The program's only source of pseudo-random numbers: a 32-bit linear
// congruential generator whose state starts at 1 on every run and is never
// reseeded, so every run shows the same succession of pictures.
#pragma once

#include <cstdint>

extern constinit std::uint32_t randomState;

// Advances the state by one step and returns bits 16..30 of the new state
// (0..32767).
std::int32_t RandomNext();

// The result RandomNext returns when it leaves the state at `state`.
constexpr std::int32_t RandomResult(std::uint32_t state) { return static_cast<std::int32_t>((state >> 16) & 0x7FFFu); }

// Advances the state by `count` steps, as `count` calls of RandomNext do,
// and writes the state after each step to `states`, in order: the draws of a
// run of cells at once. The state k steps on is an affine function of the
// state now: the first eight are taken each from the state now, the rest
// eight apart, so that they need not wait for one another, and eight lanes
// of a vector can take them at once.
void RandomAdvance(std::uint32_t* states, int count);

namespace random_detail {

constexpr std::uint32_t kMultiplier = 214013u;
constexpr std::uint32_t kIncrement = 2531011u;

// One step taken `k` times is again x * multiplier + increment, with these
// (all arithmetic modulo 2^32).
struct Leap {
  std::uint32_t multiplier;
  std::uint32_t increment;
};

constexpr Leap LeapOf(int k) {
  Leap leap{1u, 0u};
  for (int i = 0; i < k; ++i) {
    leap = {leap.multiplier * kMultiplier, leap.increment * kMultiplier + kIncrement};
  }
  return leap;
}

constexpr int kLanes = 8;
constexpr Leap kLeap = LeapOf(kLanes);

// The first kLanes steps from one state, each taken at once.
struct FirstLeaps {
  std::uint32_t multiplier[kLanes];
  std::uint32_t increment[kLanes];
};
constexpr FirstLeaps MakeFirstLeaps() {
  FirstLeaps leaps{};
  for (int i = 0; i < kLanes; ++i) {
    leaps.multiplier[i] = LeapOf(i + 1).multiplier;
    leaps.increment[i] = LeapOf(i + 1).increment;
  }
  return leaps;
}
inline constexpr FirstLeaps kFirstLeaps = MakeFirstLeaps();

}  // namespace random_detail

// RandomAdvance's steps, inlined where they are used, so that the caller's
// instruction set (a vector path of the picture) takes them.
[[gnu::always_inline]] inline void RandomAdvanceInline(std::uint32_t* states, int count) {
  using namespace random_detail;
  if (count <= 0) {
    return;
  }
  // Unsigned arithmetic wraps modulo 2^32, which the sequence depends on.
  const std::uint32_t state = randomState;
  int i = 0;
  for (; i < count && i < kLanes; ++i) {
    states[i] = state * kFirstLeaps.multiplier[i] + kFirstLeaps.increment[i];
  }
  for (; i < count; ++i) {
    states[i] = states[i - kLanes] * kLeap.multiplier + kLeap.increment;
  }
  randomState = states[count - 1];
}
