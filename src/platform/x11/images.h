// The X11 queue's ring of images, as the server holds them: an image is in
// flight from its put until the server says it is done with it (MIT-SHM's
// completion event for its segment), or until its put fails (which sends no
// completion). Only an image not in flight is written.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace x11 {

// Images the server may hold at once: the program runs at most this many
// frames ahead of what the server has put on the screen.
constexpr int kImages = 3;

struct Image {
  std::uint8_t* data = nullptr;
  std::size_t bytes = 0;
  std::uint32_t segment = 0;  // its MIT-SHM segment; 0 for plain images, which go by value
  bool inFlight = false;      // the server has not yet said it is done with it
  std::uint64_t putSequence = 0;
  RECT stale{};  // in frame coordinates: what it lacks of the newest frame
};

// The server is done with the image of `segment`, and with that one only.
inline void Completed(std::span<Image> images, std::uint32_t segment) {
  for (Image& image : images) {
    if (image.segment != 0 && image.segment == segment) {
      image.inFlight = false;
    }
  }
}

// The request `sequence` failed: an image it put is the program's again.
inline void PutFailed(std::span<Image> images, std::uint64_t sequence) {
  for (Image& image : images) {
    if (image.inFlight && image.putSequence == sequence) {
      image.inFlight = false;
    }
  }
}

}  // namespace x11
