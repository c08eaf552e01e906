// The picture's shades generated with the picture's own arithmetic and no
// device at all: the least work a frame can cost. For the benchmarks only;
// checked against HillImage before it is used.
#pragma once

#include <array>
#include <cstdint>

namespace bench {

using Shades = std::array<std::uint8_t, 128 * 128>;

// Generates the next frame from `state` (the random state), as Paint does.
void GenerateShades(std::uint32_t& state, Shades& shades);

// True when the first `frames` frames agree with HillImage's, cell by cell.
bool ShadesMatchHillImage(int frames);

}  // namespace bench
