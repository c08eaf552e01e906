// Paints frames with the real HillImage on a recording device and traces,
// fill by fill, which draws each cell consumed and where hills started (their
// sizes after the edge limits taken from the reference), so that tests can
// hold a frame against its published table.
#pragma once

#include <cstdint>
#include <vector>

#include "support/recording_device.h"

namespace test {

struct HillStart {
  int row, col;
  int cellDraw;
  int widthDraw, widthFinal;
  int heightDraw, heightFinal;
  int peakDraw, peak;
  bool operator==(const HillStart&) const = default;
};

struct FrameTrace {
  std::vector<HillStart> hills;
  Picture picture{};
  int draws = 0;
  int fills = 0;
  bool orderedFills = true;     // every fill was the next cell in row-major order
  bool consistentDraws = true;  // each cell took 1 draw, or 4 where a hill started
  int nonBlack = 0;
  int shadeSum = 0;
  int brightest = 0;
};

// The state the generator would reach from `state` in one step, and its result.
std::uint32_t NextState(std::uint32_t state);
int Result(std::uint32_t state);

// Paints one frame with hillImage on `device` (which must be set as its
// device) and traces it.
FrameTrace PaintTraced(RecordingDevice& device);

// The pictures of frames 1..count from program start, from the independent
// reference generator (the system's state is not touched).
std::vector<Picture> ReferenceFrames(int count);

// The shade of a gray cell, or -1 when the colour is not an opaque gray.
int ShadeOf(D3DCOLOR colour);

}  // namespace test
