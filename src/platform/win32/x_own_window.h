// A window the layer makes on X itself and hands to SDL: for the screen
// DISPLAY names where SDL cannot place a window there (SDL 2 picks a screen
// by a window's centre, and every X screen's positions start at 0, 0, so a
// screen that an earlier one covers wholly is never picked).
#pragma once

#include <SDL.h>

struct SDL_SysWMinfo;

namespace win32 {

// An X window on the screen DISPLAY names, with what SDL gives the windows
// it makes itself (its class, the close protocol, fixed size hints unless
// resizable, no border when borderless), taken over by SDL; nullptr when it
// cannot be made. `connected` is an SDL window on the same X connection;
// `flags` are SDL_CreateWindow's, position SDL_WINDOWPOS_UNDEFINED centres it.
SDL_Window* MakeOwnXWindow(SDL_Window* connected, const char* title, int x, int y, int width, int height, Uint32 flags);
// Asks window managers for no decorations on the X window SDL describes,
// whether or not one runs yet.
void MarkBorderless(const SDL_SysWMinfo& info);
// Destroys an SDL window, and the X window behind it where the layer made it
// (SDL lets such a window go, but leaves it on the server). A close signal
// ends any wait for the server.
void DestroySdlWindow(SDL_Window* window);

}  // namespace win32
