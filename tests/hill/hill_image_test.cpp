// The hill picture against the reference frames from program start, and the
// way Paint uses the device: one back buffer, one fill a cell, one release.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "hill/hill_image.h"
#include "hill/paint_path.h"
#include "hill/random.h"
#include "hill/sine.h"
#include "support/frame_trace.h"
#include "support/recording_device.h"
#include "support/reference_picture.h"
#include "support/system_globals.h"

namespace {

using test::At;
using test::FrameTrace;
using test::Gray;
using test::HillStart;
using test::ShadeOf;

// Drawn sizes are the formulas' values before the edge limits.
int DrawnWidth(int draw) { return 6 + 32 * draw / 32767; }
// Integer division drops the fraction before the 6 is added: a draw of 26758 gives 25 * 26758 /
// 32767 = 20, so a height of 26. Only a draw of 32767 reaches the top value, 31.
int DrawnHeight(int draw) { return 6 + 25 * draw / 32767; }

// Shared by the tests that paint. The image painted is the global hillImage, which outlives a
// test, while the device it paints on belongs to the fixture, so SetUp has to connect the two anew
// for each test.
class HillImageTest : public testing::Test {
 protected:
  test::HillGlobals globals;  // first made, last gone
  void SetUp() override { hillImage.SetDevice(&device); }

  // Paints frames until `frame` (counted from program start) and traces it.
  FrameTrace Frame(int frame) {
    // The count goes on from wherever the generator stands, so it is counted from program start
    // only in a fresh fixture. After Frame(3), a call of Frame(1) skips this loop and traces the
    // fourth frame.
    for (int i = 1; i < frame; ++i) {
      device.ResetFrame();
      hillImage.Paint();
    }
    return test::PaintTraced(device);
  }

  test::RecordingDevice device;
};

// One hill as the tables give it. For each size, Draw is the random number, Drawn the size the
// formula makes of it, and Final the size left after the edge limit. A size is cut to the distance
// from the hill's start to the nearer edge of the 128-cell grid: a start on row 9 cuts a height of
// 28 to 9, and one on column 104 cuts a width of 34 to 128 - 104 = 24.
struct HillRow {
  int row, col, cellDraw;
  int widthDraw, widthDrawn, widthFinal;
  int heightDraw, heightDrawn, heightFinal;
  int peakDraw, peak;
};

struct FrameReference {
  int frame;
  std::vector<HillRow> hills;
  // One random draw for each of the 16384 cells and three more for each hill (width, height,
  // peak): frame 1 has 8 hills, so 16384 + 24 = 16408.
  int draws;
  // The generator's state after the frame's last draw, which is also the state the next frame
  // starts from.
  std::uint32_t stateAfter;
  // Sums over the whole picture, which catch a wrong cell that the few listed cells miss: the
  // count of cells with a shade above 0, the total of the shades, and the highest shade.
  int nonBlack, shadeSum, brightest;
  struct Cell {
    int row, col, shade;
  };
  std::vector<Cell> cells;
};

// Hills stand in the order they start, row by row. Both frames hold limited sizes: in frame 1 the
// third and fourth hills start on columns 25 and 26, which cut their widths of 36 and 34 to 25 and
// 26.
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

// GoogleTest finds this by argument-dependent lookup and prints the parameter with it instead of
// its raw bytes, so it must stay in the same namespace as FrameReference.
void PrintTo(const FrameReference& ref, std::ostream* os) { *os << "frame " << ref.frame; }

class ReferenceFrameTest : public HillImageTest, public testing::WithParamInterface<FrameReference> {};

// The independent reference, which the long runs below hold Paint against,
// gives the published frames too.
TEST_P(ReferenceFrameTest, TheReferenceGivesIt) {
  const FrameReference& ref = GetParam();
  // The generator stands at 1 at program start. Generate advances the state in place, so a later
  // frame is reached only by generating the ones before it, and the shades and hills left after
  // the loop are those of the last frame.
  std::uint32_t state = 1;
  reference::Shades shades{};
  reference::Hills hills;
  for (int frame = 1; frame <= ref.frame; ++frame) {
    reference::Generate(state, shades, &hills);
  }
  // An assertion that ends the test, because the loop below pairs the two lists by index.
  ASSERT_EQ(hills.count, static_cast<int>(ref.hills.size()));
  for (std::size_t i = 0; i < ref.hills.size(); ++i) {
    const HillRow& h = ref.hills[i];
    EXPECT_EQ(hills.list[i], (reference::Hill{h.row, h.col, h.cellDraw, h.widthDraw, h.widthDrawn, h.widthFinal,
                                              h.heightDraw, h.heightDrawn, h.heightFinal, h.peakDraw, h.peak}))
        << "hill " << i + 1;
  }
  EXPECT_EQ(state, ref.stateAfter);
  int nonBlack = 0, shadeSum = 0, brightest = 0;
  for (const std::uint8_t s : shades) {
    nonBlack += s != 0 ? 1 : 0;
    shadeSum += s;
    brightest = s > brightest ? s : brightest;
  }
  EXPECT_EQ(nonBlack, ref.nonBlack);
  EXPECT_EQ(shadeSum, ref.shadeSum);
  EXPECT_EQ(brightest, ref.brightest);
  for (const auto& cell : ref.cells) {
    // Cells are stored row by row, 128 to a row: row 14, column 70 is at 14 * 128 + 70 = 1862.
    EXPECT_EQ(shades[static_cast<std::size_t>(cell.row * 128 + cell.col)], cell.shade)
        << "cell " << cell.row << ", " << cell.col;
  }
}

TEST_P(ReferenceFrameTest, MatchesItsReference) {
  const FrameReference& ref = GetParam();
  const FrameTrace trace = Frame(ref.frame);

  // Ends the test on a different count, since the loop indexes the trace with the reference's
  // length.
  ASSERT_EQ(trace.hills.size(), ref.hills.size());
  for (std::size_t i = 0; i < ref.hills.size(); ++i) {
    const HillRow& h = ref.hills[i];
    SCOPED_TRACE("hill " + std::to_string(i + 1));
    EXPECT_EQ(trace.hills[i], (HillStart{h.row, h.col, h.cellDraw, h.widthDraw, h.widthFinal, h.heightDraw,
                                         h.heightFinal, h.peakDraw, h.peak}));
    // The trace holds the draws and the final sizes but not the drawn ones, so these two lines
    // hold the table's own columns against the formulas; they test nothing that Paint did.
    EXPECT_EQ(DrawnWidth(h.widthDraw), h.widthDrawn);
    EXPECT_EQ(DrawnHeight(h.heightDraw), h.heightDrawn);
  }
  EXPECT_TRUE(trace.orderedFills);
  EXPECT_TRUE(trace.consistentDraws);
  EXPECT_EQ(trace.fills, 16384);
  EXPECT_EQ(device.badFills, 0);
  EXPECT_EQ(trace.draws, ref.draws);
  // randomState is the global generator that Paint draws from. One draw too many or too few leaves
  // it at another value, even where the picture happens to agree.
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
    // A cell's rectangle starts at its column plus 50 and its row plus 50, so (50, 50) is cell (0,
    // 0) and (120, 64) is row 14, column 70. The fills come row by row, which puts them in this
    // order in the vector.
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
  // 0xB7 is 183, the shade that the table of frame 1 gives for this cell.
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
  // Each limit is the distance to the right or lower edge: 128 - 112 = 16, 128 - 104 = 24 and 128
  // - 119 = 9.
  const EdgeLimit limits[] = {
      {3, 6, 112, 51, false, 27, 16},
      {4, 1, 10, 104, true, 34, 24},
      {4, 4, 51, 119, true, 12, 9},
  };
  std::vector<FrameTrace> traces;
  // The order of these two calls matters, as each goes on from the state the other left. Frame 3
  // lands at index 0 and frame 4 at index 1, which the loop finds as the frame number minus 3.
  traces.push_back(Frame(3));
  traces.push_back(Frame(1));  // the fourth
  for (const EdgeLimit& limit : limits) {
    SCOPED_TRACE("frame " + std::to_string(limit.frame) + " hill " + std::to_string(limit.hill));
    const auto& hills = traces[static_cast<std::size_t>(limit.frame - 3)].hills;
    ASSERT_GE(hills.size(), static_cast<std::size_t>(limit.hill));
    const HillStart& h = hills[static_cast<std::size_t>(limit.hill - 1)];
    EXPECT_EQ(h.row, limit.row);
    EXPECT_EQ(h.col, limit.col);
    // The size before the limit is worked out again from the traced draw, which shows that the
    // final size was really cut and not drawn that small.
    EXPECT_EQ(limit.width ? DrawnWidth(h.widthDraw) : DrawnHeight(h.heightDraw), limit.drawn);
    EXPECT_EQ(limit.width ? h.widthFinal : h.heightFinal, limit.final);
  }
}

TEST_F(HillImageTest, SinglePrecisionCellsOfFrameFour) {
  const FrameTrace trace = Frame(4);
  // The hill looked at is the seventh, at index 6.
  ASSERT_GE(trace.hills.size(), 7u);
  const HillStart& h = trace.hills[6];
  EXPECT_EQ((std::vector<int>{h.row, h.col, h.widthFinal, h.heightFinal, h.peak}),
            (std::vector<int>{98, 42, 19, 26, 85}));
  // Carrying the lift product in double precision would give 76 here.
  EXPECT_EQ(At(trace.picture, 103, 47), Gray(77));
  // Columns 47 and 56 lie 5 and 14 columns into a hill 19 wide, so each is 5 from one of its
  // sides, and the two must have the same shade.
  EXPECT_EQ(At(trace.picture, 103, 56), Gray(77));
}

// A hill covers its start column plus its width, so this one ends on column 92 + 35 = 127. There
// the sine's argument has come just past pi and the sine is no longer positive, which must give
// black and not a bright shade.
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
  // Both ends count: a height of 25 from row 49 covers the 26 rows 49 to 74.
  for (int row = 49; row <= 49 + 25; ++row) {
    EXPECT_EQ(At(trace.picture, row, 127), 0xFF000000u) << "row " << row;
  }
  // The column before it is inside the hill and lit.
  EXPECT_GT(ShadeOf(At(trace.picture, 61, 126)), 0);
}

// Starts between 9 and 119 leave at least 9 cells to each edge (128 - 119 = 9), so the edge limit
// cannot bring a size near zero.
TEST_F(HillImageTest, NoHillStartsInTheMargins) {
  for (int frame = 1; frame <= 40; ++frame) {
    // Each call paints the next frame, since the generator runs on between them.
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
  // A failed GetBackBuffer hands out no surface, so Paint has nothing to give back, and a release
  // here would be one too many.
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

// Every fill reports an error, yet Paint must go on through all 16384 cells and make the same
// draws: the state at the end is the one the table gives after frame 1.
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
  // Counts the fills during which exactly one reference to the surface is held, so fetching it
  // again for each cell without a release, or releasing it early, shows in the total.
  int heldDuringFills = 0;
  device.onFill = [&](const RECT&, D3DCOLOR) { heldDuringFills += device.surface.references == 1 ? 1 : 0; };
  for (int frame = 1; frame <= 3; ++frame) {
    hillImage.Paint();
    EXPECT_EQ(device.surface.references, 0);
    // The device is not reset between these frames, so the releases add up: one after the first
    // frame, three after the last.
    EXPECT_EQ(device.surface.releases, frame);
  }
  EXPECT_EQ(heldDuringFills, 3 * 16384);
  EXPECT_EQ(device.references, 1);  // SetDevice and Paint add no reference to the device
}

// The reference's frames 3, 4 and 13, against what is published of them.
TEST(ReferencePictureTest, GivesThePublishedHillsAndCellsOfLaterFrames) {
  // The hill number is 1-based in the order the hills start, as in EdgeLimit.
  struct PublishedHill {
    int frame, hill, row, col;
    int widthDrawn, widthFinal, heightDrawn, heightFinal, peak;  // -1: not published
  };
  const PublishedHill published[] = {
      {3, 6, 112, 51, -1, -1, 27, 16, -1}, {4, 1, 10, 104, 34, 24, -1, -1, -1}, {4, 4, 51, 119, 12, 9, -1, -1, -1},
      {4, 7, 98, 42, -1, 19, -1, 26, 85},  {13, 5, 49, 92, -1, 35, -1, 25, 65},
  };
  struct PublishedCell {
    int frame, row, col;
    bool lit;   // else black
    int shade;  // -1: only lit or black is published
  };
  std::vector<PublishedCell> cells = {{4, 103, 47, true, 77}, {4, 103, 56, true, 77}, {13, 61, 126, true, -1}};
  for (int row = 49; row <= 49 + 25; ++row) {
    cells.push_back({13, row, 127, false, 0});  // past pi at the 35-wide hill's last column
  }

  std::uint32_t state = 1;
  reference::Shades shades{};
  reference::Hills hills;
  // The frames are generated in turn from program start, including those with nothing published,
  // because each needs the state the one before it left.
  for (int frame = 1; frame <= 13; ++frame) {
    reference::Generate(state, shades, &hills);
    for (const PublishedHill& p : published) {
      if (p.frame != frame) {
        continue;
      }
      SCOPED_TRACE("frame " + std::to_string(frame) + " hill " + std::to_string(p.hill));
      ASSERT_GE(hills.count, p.hill);
      const reference::Hill& h = hills.list[static_cast<std::size_t>(p.hill - 1)];
      EXPECT_EQ(h.row, p.row);
      EXPECT_EQ(h.col, p.col);
      const std::pair<int, int> checks[] = {{p.widthDrawn, h.widthDrawn},
                                            {p.widthFinal, h.widthFinal},
                                            {p.heightDrawn, h.heightDrawn},
                                            {p.heightFinal, h.heightFinal},
                                            {p.peak, h.peak}};
      // The first of each pair is the published value; -1 marks one to pass over.
      for (const auto& [want, got] : checks) {
        if (want >= 0) {
          EXPECT_EQ(got, want);
        }
      }
    }
    for (const PublishedCell& c : cells) {
      if (c.frame == frame) {
        const int got = shades[static_cast<std::size_t>(c.row * 128 + c.col)];
        EXPECT_EQ(got != 0, c.lit) << "frame " << frame << " cell " << c.row << ", " << c.col;
        if (c.shade >= 0) {
          EXPECT_EQ(got, c.shade) << "frame " << frame << " cell " << c.row << ", " << c.col;
        }
      }
    }
  }
}

// The generator state before frame `frame` (counted from program start).
std::uint32_t StateBefore(int frame) {
  // StateBefore(1) is the starting value itself; StateBefore(1001) skips 1000 frames.
  std::uint32_t state = 1;
  for (int i = 1; i < frame; ++i) {
    state = reference::SkipFrame(state);
  }
  return state;
}

// Paint on the recording device, from the state the reference starts from,
// held against it fill by fill: each fill's rectangle and colour in order,
// the random state each fill sees, the state after the frame, and the
// working fields after the last cell.
struct PaintRun {
  // Mismatches are counted but only the first is put into words, so a frame that goes wrong gives
  // one message and not thousands.
  int mismatchedFills = 0;
  std::string firstMismatch;
};

// On entry `state` must equal randomState, or the first fill already differs. On return it holds
// the state after the frame, ready for the next call.
PaintRun PaintAgainstReference(test::RecordingDevice& device, int frame, std::uint32_t& state,
                               reference::Shades& shades) {
  reference::EndFields end{};
  // Static, so successive calls share one table, and two of them must not run at the same time.
  static reference::CellStates states{};
  // The reference goes first, because the handler below compares each fill with its finished
  // shades and states while Paint is still running.
  reference::Generate(state, shades, nullptr, &end, &states);
  PaintRun run;
  device.onFill = [&](const RECT& rect, D3DCOLOR colour) {
    // The device has already counted the fill when it calls the handler, hence the minus one; the
    // count must also start from zero, which is why ResetFrame comes before Paint. With 1863 fills
    // counted the cell is 1862, so row 14, column 70.
    const int cell = device.fills - 1;
    const int row = cell / 128;
    const int col = cell % 128;
    const D3DCOLOR want = reference::Colour(shades[static_cast<std::size_t>(cell)]);
    const std::uint32_t wantState = states[static_cast<std::size_t>(cell)];
    if (rect.left != col + 50 || rect.top != row + 50 || rect.right != col + 51 || rect.bottom != row + 51 ||
        colour != want || randomState != wantState) {
      if (run.mismatchedFills++ == 0) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "frame %d fill %d: {%d, %d, %d, %d} 0x%08X state %u, wanted cell (%d, %d) 0x%08X state %u", frame,
                      cell, static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right),
                      static_cast<int>(rect.bottom), static_cast<unsigned>(colour), static_cast<unsigned>(randomState),
                      row, col, static_cast<unsigned>(want), static_cast<unsigned>(wantState));
        run.firstMismatch = text;
      }
    }
  };
  device.ResetFrame();
  hillImage.Paint();
  // The handler refers to locals of this function, while the device lives on; a later fill would
  // reach them after they are gone.
  device.onFill = nullptr;

  EXPECT_EQ(device.fills, 16384) << "frame " << frame;
  EXPECT_EQ(randomState, state) << "frame " << frame;
  // The values are matched by position, so their order must be that of the members of EndFields.
  const reference::EndFields fields{hillImage.chance,    hillImage.phaseX,     hillImage.liftX,    hillImage.phaseY,
                                    hillImage.liftY,     hillImage.shade,      hillImage.hillLeft, hillImage.hillTop,
                                    hillImage.hillWidth, hillImage.hillHeight, hillImage.hillPeak};
  EXPECT_EQ(fields, end) << "frame " << frame;
  EXPECT_EQ(hillImage.columns, 128);
  EXPECT_EQ(hillImage.rows, 128);
  // The rectangle is left at the last cell, row 127 and column 127: 127 + 50 = 177 on the left and
  // 127 + 51 = 178 at the bottom.
  EXPECT_EQ(hillImage.pixelRect.left, 177);
  EXPECT_EQ(hillImage.pixelRect.bottom, 178);
  return run;
}

// Frames 1 to 10,000, in blocks of 1,000 that the test runner can run side
// by side, on each path this processor can take (its sines and its rows).
class PaintAgainstReferenceTest : public HillImageTest,
                                  public testing::WithParamInterface<std::tuple<int, VectorPath>> {
 protected:
  void SetUp() override {
    HillImageTest::SetUp();
    // Saved before anything is changed, so that TearDown has the right paths to put back.
    savedSines = ActiveSinePath();
    savedRows = ActivePaintPath();
    const VectorPath path = std::get<1>(GetParam());
    // The first call may succeed and the second fail. GoogleTest runs TearDown after a skip too,
    // so a sine path already switched is still put back.
    if (!UseSinePath(path) || !UsePaintPath(path)) {
      GTEST_SKIP() << "this build or processor cannot take the " << NameOf(path) << " path";
    }
  }
  // The chosen paths are not part of the fixture and would otherwise stay in force for the tests
  // that follow in the same process.
  void TearDown() override {
    UseSinePath(savedSines);
    UsePaintPath(savedRows);
  }
  VectorPath savedSines{};
  VectorPath savedRows{};
};

TEST_P(PaintAgainstReferenceTest, EveryFillOfEveryFrame) {
  const int first = std::get<0>(GetParam());
  std::uint32_t state = StateBefore(first);
  // Paint and the reference start the block from the same state; from here each advances its own
  // copy.
  randomState = state;
  reference::Shades shades{};
  for (int frame = first; frame < first + 1000; ++frame) {
    const PaintRun run = PaintAgainstReference(device, frame, state, shades);
    // Stops the block at the first bad frame, since once the states part, the frames after it
    // would differ as well.
    ASSERT_EQ(run.mismatchedFills, 0) << run.firstMismatch;
    ASSERT_EQ(randomState, state);
  }
}

// The range leaves out its end, so the blocks start at 1, 1001 and so on up to 9001: ten blocks on
// three paths, 30 tests.
INSTANTIATE_TEST_SUITE_P(Frames, PaintAgainstReferenceTest,
                         testing::Combine(testing::Range(1, 10001, 1000),
                                          testing::Values(VectorPath::kAvx512, VectorPath::kAvx2, VectorPath::kPlain)),
                         [](const auto& info) {
                           return "From" + std::to_string(std::get<0>(info.param)) + "_" +
                                  NameOf(std::get<1>(info.param));
                         });

// Far frames: the state before each, its picture's digest and the state after.
struct FarFrame {
  int frame;
  std::uint32_t stateBefore;
  std::uint64_t digest;
  std::uint32_t stateAfter;
};

// Rows must stay in rising order of frame, because the test takes the last row with a smaller
// frame number as the one before.
const FarFrame kFarFrames[] = {
    {10000, 3594460481u, 0xF422A24A89F7D9F8u, 4010102758u},  {20000, 4056499942u, 0x7C202983FBA93F45u, 1102051823u},
    {30000, 3708381876u, 0x84C2F61B463C46B6u, 1472893836u},  {40000, 2910257695u, 0x13D063D61BD25554u, 2705074017u},
    {50000, 1101410993u, 0x0F34559C8C941184u, 2484962051u},  {60000, 552959697u, 0xDAAA2B9D62A0181Du, 2917929892u},
    {70000, 3901594007u, 0x1654E923BF126A1Au, 2021068953u},  {80000, 1531563597u, 0xFE8872B1518E1C04u, 26572784u},
    {90000, 3232032727u, 0x04C2BF827931ED5Eu, 1124638937u},  {100000, 2003100767u, 0xDE9C336D5A58C429u, 1220160858u},
    {110000, 3364728953u, 0x124227179963764Cu, 2235083564u}, {120000, 1160072555u, 0x4EE3C3B6EDD99269u, 3533409293u},
    {130000, 558224827u, 0xBE849D340049CA34u, 1939618525u},  {140000, 382942013u, 0x680D4E79EAEB7878u, 3544457106u},
    {150000, 133125119u, 0x4494E08CBCC85CE6u, 2818990145u},  {160000, 238348091u, 0x38DF66A0B5FFFFE5u, 3410421864u},
    {170000, 4186664262u, 0xB7F6D489681D9FC8u, 2940962270u}, {180000, 3346173939u, 0x1BB28229CB74ABFCu, 4150760320u},
    {190000, 1177901990u, 0xFA9198510DECD326u, 2115556533u}, {200000, 414753493u, 0xE049E6D12B22EAECu, 3834609991u},
};

void PrintTo(const FarFrame& far, std::ostream* os) { *os << "frame " << far.frame; }

class FarFrameTest : public HillImageTest, public testing::WithParamInterface<FarFrame> {};

// Each row's state follows from the row before it (or from program start),
// the reference paints the digest, and Paint paints the same picture.
TEST_P(FarFrameTest, ReferenceAndPaintGiveItsDigest) {
  const FarFrame& far = GetParam();
  const FarFrame* previous = nullptr;
  for (const FarFrame& row : kFarFrames) {
    if (row.frame < far.frame) {
      previous = &row;
    }
  }
  // Frame 10000 is reached from program start, frame 20000 from the state after frame 10000, so
  // each row costs 9999 skipped frames instead of up to 199999. The chain back to program start
  // therefore holds only when the earlier rows pass too.
  std::uint32_t state = previous != nullptr ? previous->stateAfter : 1u;
  for (int frame = previous != nullptr ? previous->frame + 1 : 1; frame < far.frame; ++frame) {
    state = reference::SkipFrame(state);
  }
  EXPECT_EQ(state, far.stateBefore);

  // Taken from the table again, so that a break in the chain above does not also fail the picture
  // checks.
  state = far.stateBefore;
  reference::Shades shades{};
  reference::Generate(state, shades);
  EXPECT_EQ(reference::Digest(reference::ColoursOf(shades)), far.digest);
  EXPECT_EQ(state, far.stateAfter);

  // Paint needs only the generator's state to give a far frame; none of the frames before it are
  // painted here.
  randomState = far.stateBefore;
  device.ResetFrame();
  hillImage.Paint();
  EXPECT_EQ(reference::Digest(device.picture), far.digest);
  EXPECT_EQ(randomState, far.stateAfter);
}

INSTANTIATE_TEST_SUITE_P(UpTo200000, FarFrameTest, testing::ValuesIn(kFarFrames),
                         [](const auto& info) { return "Frame" + std::to_string(info.param.frame); });

}  // namespace
