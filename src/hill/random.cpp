// The linear congruential generator behind every picture.
#include "hill/random.h"

constinit std::uint32_t randomState = 1;

std::int32_t RandomNext() {
  // Unsigned arithmetic wraps modulo 2^32, which the sequence depends on.
  randomState = randomState * 214013u + 2531011u;
  return static_cast<std::int32_t>((randomState >> 16) & 0x7FFFu);
}
