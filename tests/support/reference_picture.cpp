// The reference picture: every floating-point step below is one
// single-precision operation stored in a float before the next (the build
// forbids contraction and wider intermediates); the sine is the one step in
// double precision, and its product with the peak is rounded only then.
#include "support/reference_picture.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace reference {

namespace {

// 214013 = 0x343FD, 2531011 = 0x269EC3; unsigned arithmetic wraps mod 2^32.
int Step(std::uint32_t& state) {
  state = state * 0x343FDu + 0x269EC3u;
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

float Uniform(int draw) {
  const float divisor = 32767.0f;  // 0x46FFFE00
  const float r = static_cast<float>(draw);
  return r / divisor;
}

// trunc(single(single(u * scale) + base)).
int Scaled(int draw, float scale, float base) {
  const float u = Uniform(draw);
  const float product = u * scale;
  const float sum = product + base;
  return static_cast<int>(sum);
}

float LiftOf(int offset, int extent, int peak, float& phase) {
  const float halfPeriod = 3.1415925f;  // 0x40490FDA, one ulp below the float nearest to pi
  const float step = halfPeriod / static_cast<float>(extent);
  phase = static_cast<float>(offset) * step;
  const double sine = std::sin(static_cast<double>(phase));
  const float scaled = static_cast<float>(sine * static_cast<double>(peak));
  const float percent = 100.0f;
  return scaled / percent;
}

// A drawn extent after the edge limits, in this order: cut at the far edge
// of the picture, then no more than the start position (the near-edge test
// compares start - extent with 0 although the hill grows away from it).
int Limited(int extent, int start, int total) {
  if (start + extent >= total) {
    extent = total - start;
  }
  if (start - extent < 0) {
    extent = start;
  }
  return extent;
}

struct CurrentHill {
  int left = 0, top = 0, width = 0, height = 0, peak = 0;
};

// The start test and the three draws of a new hill; true when one started.
bool MaybeStart(std::uint32_t& state, int row, int col, int cellDraw, CurrentHill& hill, Hills* hills) {
  const int columns = kSide;
  const int rows = kSide;
  const float rate = 0.7f;  // 0x3F333333
  const float bound = rate / static_cast<float>(columns);
  const float chance = Uniform(cellDraw);
  if (!(bound > chance)) {
    return false;
  }
  if (row <= hill.top + hill.height || col <= 8 || row <= 8 || col >= columns - 8 || row >= rows - 8) {
    return false;
  }
  hill.left = col;
  hill.top = row;

  const int widthDraw = Step(state);
  const int widthDrawn = Scaled(widthDraw, static_cast<float>(columns / 4), 6.0f);
  hill.width = Limited(widthDrawn, col, columns);

  const int heightDraw = Step(state);
  const int heightDrawn = Scaled(heightDraw, static_cast<float>(rows / 5), 6.0f);
  hill.height = Limited(heightDrawn, row, rows);

  const int peakDraw = Step(state);
  hill.peak = Scaled(peakDraw, 40.0f, 60.0f);

  if (hills != nullptr && hills->count < static_cast<int>(hills->list.size())) {
    hills->list[static_cast<std::size_t>(hills->count++)] = {row,         col,        cellDraw,   widthDraw,
                                                             widthDrawn,  hill.width, heightDraw, heightDrawn,
                                                             hill.height, peakDraw,   hill.peak};
  }
  return true;
}

}  // namespace

void Generate(std::uint32_t& state, Shades& shades, Hills* hills, EndFields* end, CellStates* states) {
  if (hills != nullptr) {
    hills->count = 0;
  }
  CurrentHill hill;  // the empty hill until the first one starts
  // Phases keep the value of the last cell inside a hill; the rest belongs
  // to the cell.
  float chance = 0.0f, phaseX = 0.0f, phaseY = 0.0f, liftX = 0.0f, liftY = 0.0f;
  int shade = 0;
  for (int row = 0; row < kSide; ++row) {
    for (int col = 0; col < kSide; ++col) {
      const int cellDraw = Step(state);
      chance = Uniform(cellDraw);
      MaybeStart(state, row, col, cellDraw, hill, hills);
      if (states != nullptr) {
        (*states)[static_cast<std::size_t>(row * kSide + col)] = state;
      }

      liftX = 0.0f;
      liftY = 0.0f;
      const bool inside =
          hill.top <= row && row <= hill.top + hill.height && hill.left <= col && col <= hill.left + hill.width;
      // The empty hill holds cell (0, 0) but has nothing to divide by.
      if (inside && hill.width != 0 && hill.height != 0) {
        liftX = LiftOf(col - hill.left, hill.width, hill.peak, phaseX);
        liftY = LiftOf(row - hill.top, hill.height, hill.peak, phaseY);
      }
      const float product = liftX * liftY;
      const float scaled = product * 255.0f;
      shade = static_cast<int>(scaled);  // toward zero: a lift just below 0 gives 0
      shades[static_cast<std::size_t>(row * kSide + col)] = static_cast<std::uint8_t>(shade & 0xFF);
    }
  }
  if (end != nullptr) {
    *end = {chance, phaseX, liftX, phaseY, liftY, shade, hill.left, hill.top, hill.width, hill.height, hill.peak};
  }
}

std::uint32_t SkipFrame(std::uint32_t state, Hills* hills) {
  if (hills != nullptr) {
    hills->count = 0;
  }
  CurrentHill hill;
  for (int row = 0; row < kSide; ++row) {
    for (int col = 0; col < kSide; ++col) {
      const int cellDraw = Step(state);
      MaybeStart(state, row, col, cellDraw, hill, hills);
    }
  }
  return state;
}

namespace {

// The generator's step taken k times at once: state -> a * state + c.
struct Jump {
  std::uint32_t a, c;
};
using Jumps = std::array<Jump, kSide * kSide + 1>;

const Jumps& JumpTable() {
  static const Jumps jumps = [] {
    Jumps j{};
    j[0] = {1u, 0u};
    for (std::size_t k = 1; k < j.size(); ++k) {
      j[k] = {j[k - 1].a * 0x343FDu, j[k - 1].c * 0x343FDu + 0x269EC3u};
    }
    return j;
  }();
  return jumps;
}

}  // namespace

std::uint32_t WalkFrame(std::uint32_t state, Hills& hills) {
  hills.count = 0;
  const Jumps& jumps = JumpTable();
  CurrentHill hill;
  int cell = 0;  // the cell whose draw comes next; `state` is the state before it
  const auto jumpTo = [&](int to) {
    const Jump& j = jumps[static_cast<std::size_t>(to - cell)];
    state = j.a * state + j.c;
    cell = to;
  };
  // A hill starts only in rows and columns 9 to 119, on a draw below 180
  // (the draws that single(0.7 / 128) > single(draw / 32767.0) admits), and
  // only below the hill that started last.
  constexpr int kFirst = 9;
  constexpr int kLast = kSide - 9;
  constexpr int kLanes = 8;
  for (int row = kFirst; row <= kLast; ++row) {
    if (row <= hill.top + hill.height) {
      continue;
    }
    jumpTo(row * kSide + kFirst);
    for (int col = kFirst; col <= kLast;) {
      const int n = kLast + 1 - col < kLanes ? kLast + 1 - col : kLanes;
      std::uint32_t lanes[kLanes];
      unsigned hits = 0;
      for (int k = 0; k < kLanes; ++k) {
        const Jump& j = jumps[static_cast<std::size_t>(k + 1)];
        lanes[k] = j.a * state + j.c;
        hits |= (((lanes[k] >> 16) & 0x7FFFu) < 180u ? 1u : 0u) << k;
      }
      hits &= (1u << n) - 1u;
      if (hits == 0) {
        state = lanes[n - 1];
        col += n;
        cell += n;
        continue;
      }
      const int k = __builtin_ctz(hits);
      state = lanes[k];
      col += k;
      cell += k + 1;
      if (MaybeStart(state, row, col, static_cast<int>((state >> 16) & 0x7FFFu), hill, &hills)) {
        break;  // the rest of the row lies in the new hill's rows
      }
      ++col;
    }
  }
  jumpTo(kSide * kSide);
  return state;
}

Colours ColoursOf(const Shades& shades) {
  Colours colours{};
  for (std::size_t i = 0; i < shades.size(); ++i) {
    colours[i] = Colour(shades[i]);
  }
  return colours;
}

std::uint64_t Digest(const Colours& colours) {
  std::uint64_t digest = 0xCBF29CE484222325u;
  for (std::uint32_t colour : colours) {
    for (int byte = 0; byte < 4; ++byte) {
      digest = (digest ^ (colour & 0xFFu)) * 0x100000001B3u;
      colour >>= 8;
    }
  }
  return digest;
}

}  // namespace reference
