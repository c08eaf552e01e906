// A window's icon, from an icon of the module's resources: every image of it
// on X11 (_NET_WM_ICON holds each size, and the desktop picks the one it
// draws), the one nearest 32 pixels elsewhere.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include "win32/resources.h"

namespace win32 {

void SetWindowIcon(SDL_Window* window, const SDL_SysWMinfo& info, const Icon& icon);

}  // namespace win32
