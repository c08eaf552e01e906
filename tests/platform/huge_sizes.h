// Sizes a window is asked for at creation past what a frame may have (the
// largest int once overflowed a frame's row), and the largest a frame may
// have, with the size each window is made at: at most 8192 a side.
#pragma once

#include <array>
#include <limits>

namespace test {

struct HugeSize {
  const char* name;
  int width, height;
  int madeWidth, madeHeight;
};

inline constexpr int kLargestInt = std::numeric_limits<int>::max();

inline constexpr std::array<HugeSize, 8> kHugeSizes = {{
    {"the largest int wide", kLargestInt, 100, 8192, 100},
    {"the largest int tall", 100, kLargestInt, 100, 8192},
    {"the largest int each way", kLargestInt, kLargestInt, 8192, 8192},
    {"2^30 wide", 0x40000000, 100, 8192, 100},
    {"2^30 tall", 100, 0x40000000, 100, 8192},
    {"65536 wide", 65536, 100, 8192, 100},
    {"8193 tall", 100, 8193, 100, 8192},
    {"8192 each way", 8192, 8192, 8192, 8192},
}};

}  // namespace test
