// The linear congruential generator behind every picture.
#include "hill/random.h"

constinit std::uint32_t randomState = 1;

std::int32_t RandomNext() {
  // Unsigned arithmetic wraps modulo 2^32, which the sequence depends on.
  randomState = randomState * random_detail::kMultiplier + random_detail::kIncrement;
  return RandomResult(randomState);
}

void RandomAdvance(std::uint32_t* states, int count) { RandomAdvanceInline(states, count); }
