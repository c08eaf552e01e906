// Which frame of the generator a window shows. Frames only move forward, so
// a search goes on from the frame it found last, with the generator's state
// it had there: the searches of one run of the program walk its frames once
// between them, however long the run and however fast the program, and no
// bound on frame numbers stands in the way of a faster one.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "support/reference_picture.h"

namespace reference {

class FrameSearch {
 public:
  // A search of a screen that shows `bits` bits a channel (see AsShown).
  explicit FrameSearch(int bits = 8) : bits_(bits) {}

  // The number (from 1) of the frame whose picture `at` shows in the square
  // at (50, 50): the frame found last or a later one. 0 when it is none of
  // them, which the search decides after `giveUp` of looking (a picture that
  // is no frame of the generator, or one from before the frame found last);
  // the search then stays where it was.
  template <class At>
  long Find(const At& at, std::chrono::milliseconds giveUp = kGiveUp) {
    Square square{};
    for (int row = 0; row < kSide; ++row) {
      for (int col = 0; col < kSide; ++col) {
        square[static_cast<std::size_t>(row * kSide + col)] = at(col + 50, row + 50);
      }
    }
    return Find(square, giveUp);
  }

  // The frame found last; 0 before the first.
  long Last() const { return frame_; }

  // The walk covers about a million frames a second (on a 2.6 GHz x86-64),
  // so the frames a program makes between two searches, even hundreds of
  // thousands a second of them, are found long before this; a picture that
  // is none of them takes this long to say so.
  static constexpr std::chrono::milliseconds kGiveUp{10000};

 private:
  using Square = std::array<std::uint32_t, kSide * kSide>;
  long Find(const Square& square, std::chrono::milliseconds giveUp);
  bool Shows(const Square& square, const Shades& shades) const;

  int bits_;
  std::uint32_t state_ = 1;  // the generator's state after frame_
  long frame_ = 0;
  Shades shades_{};  // frame_'s picture
};

}  // namespace reference
