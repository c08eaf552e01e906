// The X11 queue's bookkeeping of the images the server holds: a completion
// gives back its own image and no other, a failed put gives back the image
// it put, and plain images (no segment) are never taken for another's.
#include <gtest/gtest.h>

#include <array>

#include "x11/images.h"

namespace {

using x11::Image;

// Three images, every one in flight: segments 10, 11, 12, put by requests
// 100, 101, 102.
std::array<Image, x11::kImages> AllInFlight() {
  std::array<Image, x11::kImages> images{};
  for (std::size_t i = 0; i < images.size(); ++i) {
    images[i].segment = static_cast<std::uint32_t>(10 + i);
    images[i].putSequence = 100 + i;
    images[i].inFlight = true;
  }
  return images;
}

std::array<bool, x11::kImages> InFlight(const std::array<Image, x11::kImages>& images) {
  return {images[0].inFlight, images[1].inFlight, images[2].inFlight};
}

TEST(X11ImagesTest, ACompletionGivesBackItsOwnImageOnly) {
  auto images = AllInFlight();
  x11::Completed(images, 11);
  EXPECT_EQ(InFlight(images), (std::array<bool, 3>{true, false, true}));
  x11::Completed(images, 99);  // a segment of no image here
  EXPECT_EQ(InFlight(images), (std::array<bool, 3>{true, false, true}));
  x11::Completed(images, 12);
  EXPECT_EQ(InFlight(images), (std::array<bool, 3>{true, false, false}));
}

TEST(X11ImagesTest, AFailedPutGivesBackTheImageItPut) {
  auto images = AllInFlight();
  x11::PutFailed(images, 102);
  EXPECT_EQ(InFlight(images), (std::array<bool, 3>{true, true, false}));
  x11::PutFailed(images, 7);  // another request's failure
  EXPECT_EQ(InFlight(images), (std::array<bool, 3>{true, true, false}));
}

TEST(X11ImagesTest, PlainImagesAreNoSegmentsImages) {
  auto images = AllInFlight();
  for (Image& image : images) {
    image.segment = 0;  // plain puts: no segment, no completion
  }
  x11::Completed(images, 0);
  EXPECT_EQ(InFlight(images), (std::array<bool, 3>{true, true, true}));
}

}  // namespace
