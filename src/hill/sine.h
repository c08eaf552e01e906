// The double-precision sines of the picture's phases, many at a time. Each
// is the double std::sin gives for its phase, bit for bit: on a processor
// with AVX-512 eight lanes a vector, with AVX2 and FMA four, in
// double-double arithmetic, any lane whose rounding is not certain being
// taken by std::sin; elsewhere std::sin itself. The path is chosen once, on
// first use.
#pragma once

#include "hill/vector_path.h"

// sines[i] = sin(phases[i]) for i < count, each phase widened to double
// first; phases are those of the picture, 0 to a little above pi.
void Sines(const float* phases, double* sines, int count);

// The path Sines takes on this processor.
VectorPath ActiveSinePath();
// How many sines the vector paths have left to std::sin so far, their
// rounding not being certain: none of the picture's phases needs it. For
// the tests.
long SettledSines();
// Makes Sines take `path` from now on; false, and nothing changes, when this
// build or processor cannot take it. For the tests and the benchmarks, which
// hold every path alike.
bool UseSinePath(VectorPath path);
