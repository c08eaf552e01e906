// Generation and painting of the hill picture. Every floating-point value is
// single precision and every operation is rounded before the next (the build
// forbids contraction); the sine is the one step taken in double precision.
#include "hill/hill_image.h"

#include <cstring>

#include "hill/random.h"
#include "hill/sine.h"

constinit HillImage hillImage{};

namespace {

// The picture's top-left cell lands on back-buffer pixel (50, 50).
constexpr std::int32_t kPictureOrigin = 50;
// A hill starts only where 8 < col < columns - 8 and 8 < row < rows - 8.
constexpr std::int32_t kStartMargin = 8;

constexpr float kDrawDivisor = 32767.0f;
constexpr float kStartRate = 0.7f;
constexpr float kSizeBase = 6.0f;
constexpr float kPeakRange = 40.0f;
constexpr float kPeakBase = 60.0f;
// One unit in the last place below the float nearest to pi (0x40490FDA).
constexpr float kHalfPeriod = 3.1415925f;
constexpr float kPercent = 100.0f;
constexpr float kShadeScale = 255.0f;

// The uniform value (the chance) of the draw that left the state at `state`.
float HillDraw(std::uint32_t state) { return static_cast<float>(RandomResult(state)) / kDrawDivisor; }

// The lift of one direction from the sine of its phase (taken of the widened
// phase, in double precision): the sine times the peak, in double precision,
// is the one product rounded.
float Lift(double sine, std::int32_t peak) {
  const float scaled = static_cast<float>(sine * static_cast<double>(peak));
  return scaled / kPercent;
}

}  // namespace

std::int32_t HillImage::SetDevice(IDirect3DDevice9* newDevice) {
  device = newDevice;
  return 0;
}

// Kept out of the loop that calls it: inlined there, its working values
// would compete for registers with the loop's own, and the cells would
// mostly be worked on the stack.
//
// The picture is worked a row at a time, each row in the order of its
// dependencies rather than cell by cell: first the row's draws (the states
// of all its cells at once, then their chances), then the start test, then
// the cells inside the current hill, two sines each, and last the row's 128
// fills in order, each made while the random state is what it would be had
// the cells been done one after another. Every draw, sine and fill of the
// cell-by-cell order is made; only their order within the row changes, and
// nothing a fill or the caller can see.
[[gnu::noinline]] std::int32_t HillImage::Paint() {
  phaseX = 0.0f;
  liftX = 0.0f;
  phaseY = 0.0f;
  liftY = 0.0f;
  chance = 0.0f;
  shade = 0;
  columns = 128;
  rows = 128;
  // The empty hill: current until the first hill of the frame starts.
  hillLeft = 0;
  hillTop = 0;
  hillWidth = 0;
  hillHeight = 0;
  hillPeak = 0;

  if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
    return 0;
  }

  constexpr std::int32_t kColumns = 128;
  constexpr std::int32_t kRows = 128;
  // A cell that starts a hill makes three more draws: a row holds at most one.
  constexpr std::int32_t kHillDraws = 3;
  const float startBound = kStartRate / static_cast<float>(kColumns);

  // The working values live in locals while the rows are worked, so that
  // they stay in registers; the fields take their final values after the
  // last cell. The fills still name the fields of the back buffer and the
  // pixel rectangle.
  IDirect3DDevice9* const target = device;
  IDirect3DSurface9* const surface = backBuffer;
  float lastPhaseX = 0.0f;
  float lastPhaseY = 0.0f;
  float lastLiftX = 0.0f;
  float lastLiftY = 0.0f;
  std::int32_t lastShade = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t peak = 0;

  // The states after each draw of the row, in order; once a hill's draws are
  // made, the states its fills see, one a column.
  alignas(32) std::uint32_t states[kColumns + kHillDraws];
  alignas(32) float chances[kColumns];
  alignas(32) D3DCOLOR colours[kColumns];
  // A hill is at most 38 wide: 39 cells of a row in it, two phases each.
  constexpr std::int32_t kMostCells = 39;
  float cellPhases[2 * kMostCells];
  alignas(32) double phases[2 * kMostCells];
  alignas(32) double sines[2 * kMostCells];

  for (std::int32_t row = 0; row < kRows; ++row) {
    RandomAdvance(states, kColumns);
    for (std::int32_t col = 0; col < kColumns; ++col) {
      chances[col] = HillDraw(states[col]);
    }

    // Hills never share a row: a new one starts only below the current one,
    // and then at the first cell of the row whose draw is low enough.
    std::int32_t start = kColumns;  // the cell that starts a hill, if any
    if (row > top + height && row > kStartMargin && row < kRows - kStartMargin) {
      for (std::int32_t col = kStartMargin + 1; col < kColumns - kStartMargin; ++col) {
        if (startBound > chances[col]) {
          start = col;
          break;
        }
      }
    }
    if (start < kColumns) {
      // The hill's three draws follow the start cell's; the cells after it
      // draw after them.
      RandomAdvance(states + kColumns, kHillDraws);
      const std::int32_t col = start;
      left = col;
      top = row;

      width = static_cast<std::int32_t>(HillDraw(states[col + 1]) * static_cast<float>(kColumns / 4) + kSizeBase);
      // The left limit compares col - width with 0 although the hill grows
      // to the right, so a hill near the left edge is at most col wide.
      if (col + width >= kColumns) {
        width = kColumns - col;
      }
      if (col - width < 0) {
        width = col;
      }

      height = static_cast<std::int32_t>(HillDraw(states[col + 2]) * static_cast<float>(kRows / 5) + kSizeBase);
      if (row + height >= kRows) {
        height = kRows - row;
      }
      if (row - height < 0) {
        height = row;
      }

      peak = static_cast<std::int32_t>(HillDraw(states[col + 3]) * kPeakRange + kPeakBase);
      // From the start cell on, a fill sees the state after the hill's three
      // draws: the states the row's fills see are the row's with the start
      // cell's own and the hill's first two left out.
      std::memmove(&states[col], &states[col + kHillDraws], sizeof(std::uint32_t) * (kColumns - col));
    }

    // Outside every hill a cell's lifts are 0 and it is black. Only the
    // current hill can hold cells of this row: one that started in it begins
    // at its start cell, and the one before it ended above the row. The
    // empty hill holds cell (0, 0) but has no extent to divide by.
    for (std::int32_t col = 0; col < kColumns; ++col) {
      colours[col] = 0xFF000000u;
    }
    float rowLiftX = 0.0f;  // of the row's last cell
    float rowLiftY = 0.0f;
    std::int32_t rowShade = 0;
    if (top <= row && row <= top + height && width != 0 && height != 0) {
      // The row's cells inside the hill: their phases across and down, then
      // all their sines at once (two a cell), then their lifts and shades.
      const std::int32_t last = left + width < kColumns - 1 ? left + width : kColumns - 1;
      const std::int32_t count = last - left + 1;
      for (std::int32_t i = 0; i < count; ++i) {
        cellPhases[2 * i] = static_cast<float>(i) * (kHalfPeriod / static_cast<float>(width));
        cellPhases[2 * i + 1] = static_cast<float>(row - top) * (kHalfPeriod / static_cast<float>(height));
        phases[2 * i] = static_cast<double>(cellPhases[2 * i]);
        phases[2 * i + 1] = static_cast<double>(cellPhases[2 * i + 1]);
      }
      Sines(phases, sines, 2 * count);
      for (std::int32_t i = 0; i < count; ++i) {
        const float cellLiftX = Lift(sines[2 * i], peak);
        const float cellLiftY = Lift(sines[2 * i + 1], peak);
        // The phase at the last column can round just past pi, making the
        // lift slightly negative: truncation toward zero keeps that cell black.
        const auto cellShade = static_cast<std::int32_t>(cellLiftX * cellLiftY * kShadeScale);
        const auto gray = static_cast<D3DCOLOR>(cellShade) & 0xFFu;
        colours[left + i] = 0xFF000000u | (gray * 0x10000u) | (gray * 0x100u) | gray;
        if (left + i == kColumns - 1) {
          rowLiftX = cellLiftX;
          rowLiftY = cellLiftY;
          rowShade = cellShade;
        }
      }
      lastPhaseX = cellPhases[2 * count - 2];
      lastPhaseY = cellPhases[2 * count - 1];
    }
    lastLiftX = rowLiftX;
    lastLiftY = rowLiftY;
    lastShade = rowShade;

    // The fills in cell order, each seeing the state after its cell's draws
    // (the start cell's include the hill's three).
    for (std::int32_t col = 0; col < kColumns; ++col) {
      pixelRect.left = col + kPictureOrigin;
      pixelRect.top = row + kPictureOrigin;
      pixelRect.right = col + kPictureOrigin + 1;
      pixelRect.bottom = row + kPictureOrigin + 1;
      randomState = states[col];
      target->ColorFill(surface, &pixelRect, colours[col]);
    }
    // The row's draws all made: the state stands after the last of them.
    randomState = states[kColumns - 1];
  }

  chance = HillDraw(randomState);  // the last cell's draw
  phaseX = lastPhaseX;
  liftX = lastLiftX;
  phaseY = lastPhaseY;
  liftY = lastLiftY;
  shade = lastShade;
  hillLeft = left;
  hillTop = top;
  hillWidth = width;
  hillHeight = height;
  hillPeak = peak;

  backBuffer->Release();
  return 0;
}
