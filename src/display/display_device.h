// The display device: creation of the Direct3D object and of the windowed
// device of the main window, the drawing of one frame, and the release of
// both at the end of the run.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <cstdint>

// The size of the main window, of the display mode searched for and of the back buffer.
extern const std::int32_t screenWidth;
extern const std::int32_t screenHeight;
// The main window; set by WinMain before the device is created.
extern constinit HWND mainWindow;
// One reference each from CreateDisplayDevice to ReleaseDisplayDevice.
extern constinit IDirect3D9* direct3D;
extern constinit IDirect3DDevice9* displayDevice;

// Creates direct3D and displayDevice and hands the device to hillImage.
// Stops quietly at the first failure; whatever was created stays set.
void CreateDisplayDevice();
// Clears the back buffer to white, paints the hill picture, presents it.
void DrawFrame();
// Releases the device, then the Direct3D object, each only if it exists.
void ReleaseDisplayDevice();
