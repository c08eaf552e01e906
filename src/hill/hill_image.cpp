// Generation and painting of the hill picture. Every floating-point value is
// single precision and every operation is rounded before the next (the build
// forbids contraction); the sine is the one step taken in double precision.
#include "hill/hill_image.h"

#include <cstring>

#include "hill/paint_path.h"
#include "hill/random.h"
#include "hill/sine.h"
#include "hill/start_draw.h"

constinit HillImage hillImage{};

namespace {

constinit ChosenPath paintPath{};  // none until the first Paint

}  // namespace

namespace {

// The picture's top-left cell lands on back-buffer pixel (50, 50).
constexpr std::int32_t kPictureOrigin = 50;
// A hill starts only where 8 < col < columns - 8 and 8 < row < rows - 8.
constexpr std::int32_t kStartMargin = 8;

constexpr float kSizeBase = 6.0f;
constexpr float kPeakRange = 40.0f;
constexpr float kPeakBase = 60.0f;
// One unit in the last place below the float nearest to pi (0x40490FDA).
constexpr float kHalfPeriod = 3.1415925f;
constexpr float kPercent = 100.0f;
constexpr float kShadeScale = 255.0f;

// What a cell that starts a hill gives the search for the lowest one: 128
// less its column where a hill may start (8 < column < 120), else 0.
struct StartKeys {
  std::int32_t key[128];
  constexpr const std::int32_t& operator[](std::int32_t col) const { return key[col]; }
};
constexpr StartKeys kStartKeys = [] {
  StartKeys keys{};
  for (std::int32_t col = kStartMargin + 1; col < 128 - kStartMargin; ++col) {
    keys.key[col] = 128 - col;
  }
  return keys;
}();

// The lift of one direction from the sine of its phase (taken of the widened
// phase, in double precision): the sine times the peak, in double precision,
// is the one product rounded.
[[gnu::always_inline]] inline float Lift(double sine, std::int32_t peak) {
  const float scaled = static_cast<float>(sine * static_cast<double>(peak));
  return scaled / kPercent;
}

// The phase at a hill's last column can round just past pi, making the lift
// slightly negative: truncation toward zero keeps that cell black.
[[gnu::always_inline]] inline std::int32_t Shade(float liftX, float liftY) {
  return static_cast<std::int32_t>(liftX * liftY * kShadeScale);
}

// An opaque gray whose red, green and blue are the shade's low byte.
[[gnu::always_inline]] inline D3DCOLOR Colour(std::int32_t shade) {
  const auto gray = static_cast<D3DCOLOR>(shade) & 0xFFu;
  return 0xFF000000u | (gray * 0x10000u) | (gray * 0x100u) | gray;
}

}  // namespace

std::int32_t HillImage::SetDevice(IDirect3DDevice9* newDevice) {
  device = newDevice;
  return 0;
}

namespace {

// The colours of a row's first `kCells` cells from a hill's left edge, of
// which the first `count` are the hill's: from the sines of their phases
// across and down. Past the hill's last cell, the gray is masked off: black.
// A fixed number of cells, so that vectors take them whole.
template <std::int32_t kCells>
[[gnu::always_inline]] inline void HillColours(D3DCOLOR* colours, const double* sinesAcross, const double* sinesDown,
                                               std::int32_t count, std::int32_t peak) {
  for (std::int32_t i = 0; i < kCells; ++i) {
    const auto inside = static_cast<D3DCOLOR>(-static_cast<std::int32_t>(i < count));
    colours[i] = Colour(Shade(Lift(sinesAcross[i], peak), Lift(sinesDown[i], peak))) & (inside | 0xFF000000u);
  }
}

// GCC would make the rectangle's four stores one vector store, which the
// device's inlined fill then takes apart lane by lane: it keeps them apart.
#if defined(__clang__)
#define HILLS_STORES_APART
#else
#define HILLS_STORES_APART gnu::optimize("no-tree-slp-vectorize")
#endif

// A row's 128 fills in cell order, each seeing the state after its cell's
// draws (`states`, the start cell's including the hill's three), in a
// function of its own: out of the rows' loop, few values are live across a
// fill and none of them is spilled. The state is stored before the
// rectangle, and the whole rectangle for every fill: as far as the compiler
// knows, a 32-bit store (the state's, a pixel's) can change a field of the
// rectangle, and what it has just stored it need not read again. Unrolled
// by four, which shares the loop's own steps among four fills.
[[gnu::noinline, HILLS_STORES_APART]] void FillRow(HillImage& image, IDirect3DDevice9* target,
                                                   IDirect3DSurface9* surface, const std::uint32_t* states,
                                                   const D3DCOLOR* colours, std::int32_t row) {
  const std::int32_t y = row + kPictureOrigin;
#pragma GCC unroll 4
  for (std::int32_t x = kPictureOrigin; x < kPictureOrigin + 128; ++x) {
    randomState = states[x - kPictureOrigin];
    image.pixelRect.left = x;
    image.pixelRect.top = y;
    image.pixelRect.right = x + 1;
    image.pixelRect.bottom = y + 1;
    target->ColorFill(surface, &image.pixelRect, colours[x - kPictureOrigin]);
  }
}

// The picture's cells, once the back buffer is held: the rows' draws,
// hills, sines, shades and fills, and the fields' values after the last
// cell. Inlined into one function per vector path (below), so that each
// instruction set takes its loops; the arithmetic is the same on every path,
// each operation rounded as the picture defines it (no contraction, no
// reassociation), so every path gives the same fills.
//
// The picture is worked a row at a time, each row in the order of its
// dependencies rather than cell by cell: first the row's draws (the states
// of all its cells at once), then the start test on their results, then
// the cells inside the current hill, two sines each, and last the row's 128
// fills in order, each made while the random state is what it would be had
// the cells been done one after another. Every draw, sine and fill of the
// cell-by-cell order is made; only their order within the row changes, and
// nothing a fill or the caller can see.
[[gnu::always_inline]] inline void PaintCells(HillImage& image) {
  constexpr std::int32_t kColumns = 128;
  constexpr std::int32_t kRows = 128;
  // A cell that starts a hill makes three more draws: a row holds at most one.
  constexpr std::int32_t kHillDraws = 3;

  // The working values live in locals while the rows are worked, so that
  // they stay in registers; the fields take their final values after the
  // last cell. The fills still name the fields of the back buffer and the
  // pixel rectangle.
  IDirect3DDevice9* const target = image.device;
  IDirect3DSurface9* const surface = image.backBuffer;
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
  alignas(64) std::uint32_t states[kColumns + kHillDraws];
  // A hill is at most 38 wide: 39 cells of a row in it. The row's cells in
  // the hill are worked from the hill's left edge in a fixed number of
  // cells, kSpan for their phases and whole blocks of kBlock for their
  // colours, those past the hill's last cell included (their phases and
  // sines unused, their colour black), so that every loop over them has a
  // fixed length. Their colours may then run past the row's end, into cells
  // no fill takes; after the row's fills they are black again.
  constexpr std::int32_t kBlock = 8;
  constexpr std::int32_t kSpan = 5 * kBlock;
  alignas(64) D3DCOLOR colours[kColumns + kSpan];
  for (D3DCOLOR& colour : colours) {
    colour = 0xFF000000u;
  }
  // The phases across, then those down from the count of cells on, kSpan
  // each; their sines in the same places. The sines start at 0, so that the
  // unused ones are always numbers.
  alignas(64) float cellPhases[2 * kSpan];
  alignas(64) double sines[2 * kSpan] = {};

  for (std::int32_t row = 0; row < kRows; ++row) {
    RandomAdvanceInline(states, kColumns);

    // Hills never share a row: a new one starts only below the current one,
    // and then at the first cell of the row whose draw is low enough. The
    // search has no early end, so that vectors take it: each cell whose draw
    // is low enough gives 128 less its column, and the largest of those
    // names the lowest column.
    std::int32_t start = kColumns;  // the cell that starts a hill, if any
    if (row > top + height && row > kStartMargin && row < kRows - kStartMargin) [[likely]] {
      std::int32_t nearest = 0;
      for (std::int32_t col = 0; col < kColumns; ++col) {
        const std::int32_t starts = -static_cast<std::int32_t>(StartsAHill(RandomResult(states[col])));
        const std::int32_t key = kStartKeys[col] & starts;
        nearest = nearest > key ? nearest : key;
      }
      start = kColumns - nearest;
    }
    if (start < kColumns) {
      // The hill's three draws follow the start cell's; the cells after it
      // draw after them.
      RandomAdvanceInline(states + kColumns, kHillDraws);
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

    // Outside every hill a cell's lifts are 0 and it is black (every colour
    // is black but where the row's hill cells were written, made black again
    // after their fills). Only the current hill can hold cells of this row:
    // one that started in it begins at its start cell, and the one before it
    // ended above the row. The empty hill holds cell (0, 0) but has no
    // extent to divide by.
    bool hillRow = false;
    float rowLiftX = 0.0f;  // of the row's last cell
    float rowLiftY = 0.0f;
    std::int32_t rowShade = 0;
    if (top <= row && row <= top + height && width != 0 && height != 0) {
      hillRow = true;
      // The row's cells inside the hill: their phases across, then down (the
      // same for every cell of the row, taken for each), then all their
      // sines at once (two a cell), then their lifts and shades.
      const std::int32_t last = left + width < kColumns - 1 ? left + width : kColumns - 1;
      const std::int32_t count = last - left + 1;
      float* const across = cellPhases;
      float* const down = cellPhases + count;
      for (std::int32_t i = 0; i < kSpan; ++i) {
        across[i] = static_cast<float>(i) * (kHalfPeriod / static_cast<float>(width));
      }
      for (std::int32_t i = 0; i < kSpan; ++i) {
        down[i] = static_cast<float>(row - top) * (kHalfPeriod / static_cast<float>(height));
      }
      Sines(cellPhases, sines, 2 * count);
      const double* const sinesAcross = sines;
      const double* const sinesDown = sines + count;
      switch ((count + kBlock - 1) / kBlock) {
        case 1:
          HillColours<1 * kBlock>(colours + left, sinesAcross, sinesDown, count, peak);
          break;
        case 2:
          HillColours<2 * kBlock>(colours + left, sinesAcross, sinesDown, count, peak);
          break;
        case 3:
          HillColours<3 * kBlock>(colours + left, sinesAcross, sinesDown, count, peak);
          break;
        case 4:
          HillColours<4 * kBlock>(colours + left, sinesAcross, sinesDown, count, peak);
          break;
        default:
          HillColours<5 * kBlock>(colours + left, sinesAcross, sinesDown, count, peak);
          break;
      }
      if (last == kColumns - 1) {
        // The row's last cell is the hill's: the fields keep its values.
        rowLiftX = Lift(sinesAcross[count - 1], peak);
        rowLiftY = Lift(sinesDown[count - 1], peak);
        rowShade = Shade(rowLiftX, rowLiftY);
      }
      lastPhaseX = across[count - 1];
      lastPhaseY = down[count - 1];
    }
    lastLiftX = rowLiftX;
    lastLiftY = rowLiftY;
    lastShade = rowShade;

    FillRow(image, target, surface, states, colours, row);
    if (hillRow) {
      for (std::int32_t i = 0; i < kSpan; ++i) {
        colours[left + i] = 0xFF000000u;
      }
    }
    // The row's draws all made: the state stands after the last of them.
    randomState = states[kColumns - 1];
  }

  image.chance = HillDraw(randomState);  // the last cell's draw
  image.phaseX = lastPhaseX;
  image.liftX = lastLiftX;
  image.phaseY = lastPhaseY;
  image.liftY = lastLiftY;
  image.shade = lastShade;
  image.hillLeft = left;
  image.hillTop = top;
  image.hillWidth = width;
  image.hillHeight = height;
  image.hillPeak = peak;
}

// One function per path, each out of line: inlined into Paint, their
// working values would compete for registers with its own.
[[gnu::noinline]] void PaintPlain(HillImage& image) { PaintCells(image); }
#if defined(__x86_64__) && defined(HILLS_VECTOR_PATHS)
[[gnu::noinline, gnu::target("avx2,fma")]] void PaintAvx2(HillImage& image) { PaintCells(image); }
[[gnu::noinline, gnu::target("avx512f,avx512dq,avx512bw,avx512vl,avx2,fma")]] void PaintAvx512(HillImage& image) {
  PaintCells(image);
}
#endif

}  // namespace

VectorPath ActivePaintPath() { return paintPath.Active(); }

bool UsePaintPath(VectorPath path) { return paintPath.Use(path); }

// Out of line, as the frame calls it.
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
  switch (ActivePaintPath()) {
#if defined(__x86_64__) && defined(HILLS_VECTOR_PATHS)
    case VectorPath::kAvx512:
      PaintAvx512(*this);
      break;
    case VectorPath::kAvx2:
      PaintAvx2(*this);
      break;
#endif
    default:
      PaintPlain(*this);
  }
  backBuffer->Release();
  return 0;
}
