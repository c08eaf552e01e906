// The hill picture against the reference frames from program start, and the
// way Paint uses the device: one back buffer, one fill a cell, one release.
#include <gtest/gtest.h>

#include "hill/hill_image.h"
#include "hill/random.h"
#include "support/frame_trace.h"
#include "support/recording_device.h"

namespace {

using test::At;
using test::FrameTrace;
using test::Gray;
using test::HillStart;
using test::ShadeOf;

// Drawn sizes are the formulas' values before the edge limits.
int DrawnWidth(int draw) { return 6 + 32 * draw / 32767; }
int DrawnHeight(int draw) { return 6 + 25 * draw / 32767; }

class HillImageTest : public testing::Test {
 protected:
  void SetUp() override {
    randomState = 1;
    hillImage = HillImage{};
    hillImage.SetDevice(&device);
  }
  void TearDown() override {
    randomState = 1;
    hillImage = HillImage{};
  }

  // Paints frames until `frame` (counted from program start) and traces it.
  FrameTrace Frame(int frame) {
    for (int i = 1; i < frame; ++i) {
      device.ResetFrame();
      hillImage.Paint();
    }
    return test::PaintTraced(device);
  }

  test::RecordingDevice device;
};

struct HillRow {
  int row, col, cellDraw;
  int widthDraw, widthDrawn, widthFinal;
  int heightDraw, heightDrawn, heightFinal;
  int peakDraw, peak;
};

struct FrameReference {
  int frame;
  std::vector<HillRow> hills;
  int draws;
  std::uint32_t stateAfter;
  int nonBlack, shadeSum, brightest;
  struct Cell {
    int row, col, shade;
  };
  std::vector<Cell> cells;
};

const FrameReference kFrames[] = {
    {1,
     {{11, 58, 73, 20193, 25, 25, 1620, 7, 7, 21497, 86},
      {19, 50, 40, 3818, 9, 9, 9364, 13, 13, 17975, 81},
      {33, 25, 39, 31283, 36, 25, 3205, 8, 8, 19997, 84},
      {42, 26, 83, 28710, 34, 26, 26758, 26, 26, 7372, 68},
      {70, 20, 90, 12747, 18, 18, 7965, 12, 12, 1124, 61},
      {83, 115, 28, 6929, 12, 12, 4930, 9, 9, 23346, 88},
      {96, 95, 167, 7625, 13, 13, 4004, 9, 9, 25533, 91},
      {107, 43, 23, 9241, 15, 15, 11681, 14, 14, 31378, 98}},
     16408,
     3809510457u,
     1586,
     114133,
     243,
     {{14, 70, 183}, {114, 50, 243}, {0, 0, 0}}},
    {2,
     {{9, 23, 25, 15832, 21, 21, 29733, 28, 9, 2195, 62},
      {19, 35, 24, 20986, 26, 26, 25526, 25, 19, 15629, 79},
      {39, 30, 38, 24954, 30, 30, 31895, 30, 30, 14629, 77},
      {70, 14, 34, 15729, 21, 14, 15940, 18, 18, 30586, 97},
      {89, 79, 134, 15873, 21, 21, 11423, 14, 14, 31878, 98},
      {104, 44, 87, 10917, 16, 16, 24684, 24, 24, 14834, 78}},
     16402,
     3750103755u,
     2277,
     170473,
     244,
     {{28, 48, 158}, {0, 0, 0}}},
};

void PrintTo(const FrameReference& ref, std::ostream* os) { *os << "frame " << ref.frame; }

class ReferenceFrameTest : public HillImageTest, public testing::WithParamInterface<FrameReference> {};

TEST_P(ReferenceFrameTest, MatchesItsReference) {
  const FrameReference& ref = GetParam();
  const FrameTrace trace = Frame(ref.frame);

  ASSERT_EQ(trace.hills.size(), ref.hills.size());
  for (std::size_t i = 0; i < ref.hills.size(); ++i) {
    const HillRow& h = ref.hills[i];
    SCOPED_TRACE("hill " + std::to_string(i + 1));
    EXPECT_EQ(trace.hills[i], (HillStart{h.row, h.col, h.cellDraw, h.widthDraw, h.widthFinal, h.heightDraw,
                                         h.heightFinal, h.peakDraw, h.peak}));
    EXPECT_EQ(DrawnWidth(h.widthDraw), h.widthDrawn);
    EXPECT_EQ(DrawnHeight(h.heightDraw), h.heightDrawn);
  }
  EXPECT_TRUE(trace.orderedFills);
  EXPECT_TRUE(trace.consistentDraws);
  EXPECT_EQ(trace.fills, 16384);
  EXPECT_EQ(device.badFills, 0);
  EXPECT_EQ(trace.draws, ref.draws);
  EXPECT_EQ(randomState, ref.stateAfter);
  EXPECT_EQ(trace.nonBlack, ref.nonBlack);
  EXPECT_EQ(trace.shadeSum, ref.shadeSum);
  EXPECT_EQ(trace.brightest, ref.brightest);
  for (const auto& cell : ref.cells) {
    EXPECT_EQ(At(trace.picture, cell.row, cell.col), Gray(cell.shade)) << "cell " << cell.row << ", " << cell.col;
  }
}

INSTANTIATE_TEST_SUITE_P(FromProgramStart, ReferenceFrameTest, testing::ValuesIn(kFrames),
                         [](const auto& info) { return "Frame" + std::to_string(info.param.frame); });

TEST_F(HillImageTest, NamedCellsGetTheirColourAndRectangle) {
  std::vector<std::pair<RECT, D3DCOLOR>> named;
  device.onFill = [&](const RECT& rect, D3DCOLOR colour) {
    if ((rect.left == 50 && rect.top == 50) || (rect.left == 120 && rect.top == 64)) {
      named.emplace_back(rect, colour);
    }
  };
  hillImage.Paint();
  ASSERT_EQ(named.size(), 2u);
  // Cell (0, 0) lies in the empty hill: black, and no division by zero.
  EXPECT_EQ(named[0].first.right, 51);
  EXPECT_EQ(named[0].first.bottom, 51);
  EXPECT_EQ(named[0].second, 0xFF000000u);
  // Cell (row 14, column 70).
  EXPECT_EQ(named[1].first.right, 121);
  EXPECT_EQ(named[1].first.bottom, 65);
  EXPECT_EQ(named[1].second, 0xFFB7B7B7u);
}

struct EdgeLimit {
  int frame;
  int hill;  // 1-based, in the order the hills start
  int row, col;
  bool width;  // the width is limited, else the height
  int drawn, final;
};

TEST_F(HillImageTest, EdgeLimitsOfFramesThreeAndFour) {
  const EdgeLimit limits[] = {
      {3, 6, 112, 51, false, 27, 16},
      {4, 1, 10, 104, true, 34, 24},
      {4, 4, 51, 119, true, 12, 9},
  };
  std::vector<FrameTrace> traces;
  traces.push_back(Frame(3));
  traces.push_back(Frame(1));  // the fourth
  for (const EdgeLimit& limit : limits) {
    SCOPED_TRACE("frame " + std::to_string(limit.frame) + " hill " + std::to_string(limit.hill));
    const auto& hills = traces[static_cast<std::size_t>(limit.frame - 3)].hills;
    ASSERT_GE(hills.size(), static_cast<std::size_t>(limit.hill));
    const HillStart& h = hills[static_cast<std::size_t>(limit.hill - 1)];
    EXPECT_EQ(h.row, limit.row);
    EXPECT_EQ(h.col, limit.col);
    EXPECT_EQ(limit.width ? DrawnWidth(h.widthDraw) : DrawnHeight(h.heightDraw), limit.drawn);
    EXPECT_EQ(limit.width ? h.widthFinal : h.heightFinal, limit.final);
  }
}

TEST_F(HillImageTest, SinglePrecisionCellsOfFrameFour) {
  const FrameTrace trace = Frame(4);
  ASSERT_GE(trace.hills.size(), 7u);
  const HillStart& h = trace.hills[6];
  EXPECT_EQ((std::vector<int>{h.row, h.col, h.widthFinal, h.heightFinal, h.peak}),
            (std::vector<int>{98, 42, 19, 26, 85}));
  // Carrying the lift product in double precision would give 76 here.
  EXPECT_EQ(At(trace.picture, 103, 47), Gray(77));
  EXPECT_EQ(At(trace.picture, 103, 56), Gray(77));
}

TEST_F(HillImageTest, LastColumnOfAHill35WideIsBlackNotWhite) {
  const FrameTrace trace = Frame(13);
  const HillStart* wide = nullptr;
  for (const HillStart& h : trace.hills) {
    if (h.row == 49 && h.col == 92) {
      wide = &h;
    }
  }
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->widthFinal, 35);
  EXPECT_EQ(wide->heightFinal, 25);
  EXPECT_EQ(wide->peak, 65);
  for (int row = 49; row <= 49 + 25; ++row) {
    EXPECT_EQ(At(trace.picture, row, 127), 0xFF000000u) << "row " << row;
  }
  // The column before it is inside the hill and lit.
  EXPECT_GT(ShadeOf(At(trace.picture, 61, 126)), 0);
}

TEST_F(HillImageTest, NoHillStartsInTheMargins) {
  for (int frame = 1; frame <= 40; ++frame) {
    for (const HillStart& h : test::PaintTraced(device).hills) {
      EXPECT_TRUE(h.row >= 9 && h.row <= 119 && h.col >= 9 && h.col <= 119)
          << "frame " << frame << " hill at " << h.row << ", " << h.col;
    }
  }
}

TEST_F(HillImageTest, FailedBackBufferDrawsNothingAndLosesNoFrame) {
  const auto reference = test::ReferenceFrames(2);

  device.getBackBufferResult = D3DERR_INVALIDCALL;
  hillImage.Paint();
  EXPECT_EQ(randomState, 1u);  // no draws
  EXPECT_EQ(device.fills, 0);
  EXPECT_EQ(device.surface.references, 0);
  EXPECT_EQ(device.surface.releases, 0);

  // The next frames show what the failed frame would have shown, and then on.
  device.getBackBufferResult = D3D_OK;
  for (const auto& expected : reference) {
    device.ResetFrame();
    hillImage.Paint();
    EXPECT_EQ(device.picture, expected);
  }
}

TEST_F(HillImageTest, FailingFillsAreIgnored) {
  const auto reference = test::ReferenceFrames(1);
  device.colorFillResult = D3DERR_INVALIDCALL;
  hillImage.Paint();
  EXPECT_EQ(device.fills, 16384);
  EXPECT_EQ(device.badFills, 0);
  EXPECT_EQ(device.picture, reference[0]);
  EXPECT_EQ(randomState, 3809510457u);
}

TEST_F(HillImageTest, OneReleasePerBackBufferAndNoDeviceReference) {
  int heldDuringFills = 0;
  device.onFill = [&](const RECT&, D3DCOLOR) { heldDuringFills += device.surface.references == 1 ? 1 : 0; };
  for (int frame = 1; frame <= 3; ++frame) {
    hillImage.Paint();
    EXPECT_EQ(device.surface.references, 0);
    EXPECT_EQ(device.surface.releases, frame);
  }
  EXPECT_EQ(heldDuringFills, 3 * 16384);
  EXPECT_EQ(device.references, 1);  // SetDevice and Paint add no reference to the device
}

}  // namespace
