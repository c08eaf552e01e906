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
// run of cells at once. The steps are computed eight apart (the state eight
// steps on is an affine function of the state now), so that they need not
// wait for one another.
void RandomAdvance(std::uint32_t* states, int count);
