// What each image of a back end's ring lacks of the newest frame (its
// `stale` rectangle, in frame coordinates): a frame's change is lacked by
// every image until each is written next; a fill leaves every image lacking
// a whole frame.
#pragma once

#include <span>

#include "internal/frame_copy.h"

namespace backends {

// Every image lacks `changed` as well as what it lacked.
template <class Image>
void AddToStale(std::span<Image> images, const RECT& changed) {
  for (Image& image : images) {
    platform::Unite(image.stale, changed);
  }
}

// Every image lacks a whole frame.
template <class Image>
void MakeWholeFrameStale(std::span<Image> images) {
  for (Image& image : images) {
    image.stale = platform::kAnyWholeFrame;
  }
}

}  // namespace backends
