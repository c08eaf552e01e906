// Which vector path HillImage::Paint takes for its rows (the draws, the
// start test, the phases and shades): every path gives the same fills, in
// the same order, with the same random state at each. Chosen once, at the
// first Paint, for the processor at hand.
#pragma once

#include "hill/vector_path.h"

VectorPath ActivePaintPath();
// Makes Paint take `path` from now on; false, and nothing changes, when this
// build or processor cannot take it. For the tests and the benchmarks.
bool UsePaintPath(VectorPath path);
