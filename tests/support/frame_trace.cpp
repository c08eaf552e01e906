// The frame tracer: see the header.
#include "support/frame_trace.h"

#include "hill/hill_image.h"
#include "hill/random.h"
#include "support/reference_picture.h"

namespace test {

// Works out which random draws each painted cell used by comparing randomState from one fill to
// the next. PaintTraced hooks the device's fills, replays the generator with NextState to explain
// each change, and afterwards takes the hill sizes from a reference run begun at the same state.
// ReferenceFrames runs the reference alone, on a state of its own.
std::uint32_t NextState(std::uint32_t state) { return state * 214013u + 2531011u; }
int Result(std::uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFFu); }

int ShadeOf(D3DCOLOR colour) {
  const int s = static_cast<int>(colour & 0xFFu);
  // Rebuilding the gray checks alpha and all three channels at once; 0x00DEAD00, the mark of an
  // unfilled cell, has low byte 0 but is not Gray(0), so it gives -1.
  return colour == Gray(s) ? s : -1;
}

FrameTrace PaintTraced(RecordingDevice& device) {
  FrameTrace trace;
  std::uint32_t before = randomState;
  const std::uint32_t start = randomState;
  int cell = 0;
  // What Paint shows of a hill while it paints is its cell and its draws;
  // the sizes after the edge limits come from the reference, which the
  // fills are held against fill by fill elsewhere.
  device.onFill = [&](const RECT& rect, D3DCOLOR) {
    const int row = cell / kCells;
    const int col = cell % kCells;
    ++cell;
    if (rect.left != col + kOrigin || rect.top != row + kOrigin) {
      trace.orderedFills = false;
    }
    const std::uint32_t s1 = NextState(before);
    // One step means an ordinary cell. Anything else is taken as a hill start, which should be
    // four steps: the cell's draw, then width, height and peak.
    if (randomState != s1) {
      const std::uint32_t s2 = NextState(s1);
      const std::uint32_t s3 = NextState(s2);
      const std::uint32_t s4 = NextState(s3);
      if (randomState != s4) {
        trace.consistentDraws = false;
      }
      trace.hills.push_back({row, col, Result(s1), Result(s2), 0, Result(s3), 0, Result(s4), 0});
    }
    // Continues from the real state, not the predicted one, so one odd cell does not upset the
    // cells after it.
    before = randomState;
  };
  device.ResetFrame();
  hillImage.Paint();
  // The callback refers to locals of this function, so it must be gone before the return.
  device.onFill = nullptr;

  std::uint32_t state = start;
  reference::Shades shades{};
  reference::Hills hills;
  reference::Generate(state, shades, &hills);
  for (std::size_t i = 0; i < trace.hills.size(); ++i) {
    HillStart& h = trace.hills[i];
    // Hills are paired by order of starting; one without a partner in the reference keeps zeros.
    if (static_cast<int>(i) < hills.count) {
      const reference::Hill& r = hills.list[i];
      h.widthFinal = r.widthFinal;
      h.heightFinal = r.heightFinal;
      h.peak = r.peak;
    }
  }

  // Counts steps from the start state to the end state. A frame with 5 hills takes 16384 + 5 * 3 =
  // 16399.
  for (std::uint32_t s = start; s != randomState; s = NextState(s)) {
    ++trace.draws;
  }
  trace.picture = device.picture;
  trace.fills = device.fills;
  for (D3DCOLOR colour : trace.picture) {
    const int shade = ShadeOf(colour);
    trace.nonBlack += shade != 0 ? 1 : 0;
    trace.shadeSum += shade;
    trace.brightest = shade > trace.brightest ? shade : trace.brightest;
  }
  return trace;
}

std::vector<Picture> ReferenceFrames(int count) {
  std::uint32_t state = 1;
  reference::Shades shades{};
  std::vector<Picture> frames;
  for (int i = 0; i < count; ++i) {
    // The state carries over, so each frame continues the sequence where the last one stopped.
    reference::Generate(state, shades);
    frames.push_back(reference::ColoursOf(shades));
  }
  return frames;
}

}  // namespace test
