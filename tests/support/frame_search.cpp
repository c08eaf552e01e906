// The forward search of the frames a window shows: see the header.
#include "support/frame_search.h"

#include <algorithm>

namespace reference {

namespace {

// Every lit cell of a row lies in one hill of the frame: a necessary
// condition for the frame's picture (a cell outside every hill is black, at
// any depth), and one that the frames before and after a shown one fail
// almost always, found from their draws alone, without a sine.
bool LitCellsInHills(const std::array<int, kSide>& firstLit, const std::array<int, kSide>& lastLit,
                     const Hills& hills) {
  int h = 0;
  for (int row = 0; row < kSide; ++row) {
    if (firstLit[static_cast<std::size_t>(row)] > lastLit[static_cast<std::size_t>(row)]) {
      continue;
    }
    // Hills start one below another's last row, so they follow in rows.
    while (h < hills.count &&
           hills.list[static_cast<std::size_t>(h)].row + hills.list[static_cast<std::size_t>(h)].heightFinal < row) {
      ++h;
    }
    if (h == hills.count) {
      return false;
    }
    const Hill& hill = hills.list[static_cast<std::size_t>(h)];
    if (row < hill.row || hill.widthFinal == 0 || hill.heightFinal == 0 ||
        firstLit[static_cast<std::size_t>(row)] < hill.col ||
        lastLit[static_cast<std::size_t>(row)] > hill.col + hill.widthFinal) {
      return false;
    }
  }
  return true;
}

// The cell at the middle of each hill is lit: its shade is at least
// 0.6 * 0.6 * 0.97 * 0.97 * 255, more than 80, lit at any depth.
bool HillsLit(const std::array<std::uint32_t, kSide * kSide>& square, const Hills& hills) {
  for (int h = 0; h < hills.count; ++h) {
    const Hill& hill = hills.list[static_cast<std::size_t>(h)];
    const int row = hill.row + hill.heightFinal / 2;
    const int col = hill.col + hill.widthFinal / 2;
    if (square[static_cast<std::size_t>(row * kSide + col)] == 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool FrameSearch::Shows(const Square& square, const Shades& shades) const {
  for (std::size_t i = 0; i < square.size(); ++i) {
    if (square[i] != AsShown(Colour(shades[i]), bits_)) {
      return false;
    }
  }
  return true;
}

long FrameSearch::Find(const Square& square, std::chrono::milliseconds giveUp) {
  if (frame_ > 0 && Shows(square, shades_)) {
    return frame_;  // the program has not moved on, or was stopped
  }
  std::array<int, kSide> firstLit{};
  std::array<int, kSide> lastLit{};
  for (int row = 0; row < kSide; ++row) {
    firstLit[static_cast<std::size_t>(row)] = kSide;
    lastLit[static_cast<std::size_t>(row)] = -1;
    for (int col = 0; col < kSide; ++col) {
      if (square[static_cast<std::size_t>(row * kSide + col)] != 0) {
        firstLit[static_cast<std::size_t>(row)] = std::min(firstLit[static_cast<std::size_t>(row)], col);
        lastLit[static_cast<std::size_t>(row)] = col;
      }
    }
  }
  const auto end = std::chrono::steady_clock::now() + giveUp;
  std::uint32_t state = state_;
  Hills hills;
  Shades shades{};
  for (long frame = frame_ + 1;; ++frame) {
    const std::uint32_t start = state;
    state = WalkFrame(state, hills);
    if (HillsLit(square, hills) && LitCellsInHills(firstLit, lastLit, hills)) {
      std::uint32_t again = start;
      Generate(again, shades);
      if (Shows(square, shades)) {
        state_ = state;
        frame_ = frame;
        shades_ = shades;
        return frame;
      }
    }
    if (frame % 4096 == 0 && std::chrono::steady_clock::now() > end) {
      return 0;
    }
  }
}

}  // namespace reference
