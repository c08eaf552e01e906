// The hill picture: every frame a new 128 x 128 gray-scale picture of
// sine-shaped hills, generated from the random source and painted into the
// device's back buffer one pixel at a time, top-left cell at pixel (50, 50).
#pragma once

#include <d3d9.h>

#include <cstdint>

// A plain class with no construction work: the global instance starts all
// zero at load time. Its fields are the working state of the current Paint.
class HillImage {
 public:
  // Stores the device (no reference is added); returns 0.
  std::int32_t SetDevice(IDirect3DDevice9* newDevice);
  // Generates and paints one frame; returns 0 in every case.
  std::int32_t Paint();

  IDirect3DDevice9* device;
  IDirect3DSurface9* backBuffer;
  RECT pixelRect;
  float phaseX;
  float liftX;
  float phaseY;
  float liftY;
  std::int32_t shade;
  std::int32_t hillLeft;
  std::int32_t hillTop;
  std::int32_t hillWidth;
  std::int32_t hillHeight;
  std::int32_t hillPeak;
  float chance;
  std::int32_t columns;
  std::int32_t rows;
};

extern constinit HillImage hillImage;
