// The program's only source of pseudo-random numbers: a 32-bit linear
// congruential generator whose state starts at 1 on every run and is never
// reseeded, so every run shows the same succession of pictures.
#pragma once

#include <cstdint>

extern constinit std::uint32_t randomState;

// Advances the state by one step and returns bits 16..30 of the new state
// (0..32767).
std::int32_t RandomNext();
