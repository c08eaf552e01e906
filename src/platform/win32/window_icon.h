// An SDL window's icon, from an icon of the module's resources: the image
// nearest 32 pixels. (X11 windows carry every image: x11/window.cpp.)
#pragma once

#include <SDL.h>

#include "win32/resources.h"

namespace win32 {

void SetWindowIcon(SDL_Window* window, const Icon& icon);

}  // namespace win32
