// The linear congruential generator behind every picture.
#include "hill/random.h"

constinit std::uint32_t randomState = 1;

namespace {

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

}  // namespace

std::int32_t RandomNext() {
  // Unsigned arithmetic wraps modulo 2^32, which the sequence depends on.
  randomState = randomState * kMultiplier + kIncrement;
  return RandomResult(randomState);
}

void RandomAdvance(std::uint32_t* states, int count) {
  if (count <= 0) {
    return;
  }
  std::uint32_t state = randomState;
  int i = 0;
  for (; i < count && i < kLanes; ++i) {
    state = state * kMultiplier + kIncrement;
    states[i] = state;
  }
  for (; i < count; ++i) {
    states[i] = states[i - kLanes] * kLeap.multiplier + kLeap.increment;
  }
  randomState = states[count - 1];
}
