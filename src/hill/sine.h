// The double-precision sines of the picture's phases, many at a time. Each
// is the double std::sin gives for its phase, bit for bit: on a processor
// with AVX2 and FMA four lanes at once, in double-double arithmetic, any
// lane whose rounding is not certain being taken by std::sin; elsewhere
// std::sin itself. The path is chosen once, on first use.
#pragma once

#include <cstdint>

enum class SinePath : std::uint8_t { kPlain = 1, kVector = 2 };

// sines[i] = sin(phases[i]) for i < count; phases are those of the picture,
// 0 to a little above pi.
void Sines(const double* phases, double* sines, int count);

// The path Sines takes on this processor.
SinePath ActiveSinePath();
// How many sines the vector path has left to std::sin so far, its rounding
// not being certain: none of the picture's phases needs it. For the tests.
long SettledSines();
// Makes Sines take `path` from now on; false, and nothing changes, when this
// processor cannot take it. For the tests, which hold both paths alike.
bool UseSinePath(SinePath path);
