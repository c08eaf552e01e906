// Frames into an X11 window the way a GPU driver queues them: a small ring of
// images in memory shared with the X server, which reads one while the
// program makes the next; an image is written again only after the server
// has said it is done with it. The images travel on a connection of the
// queue's own, so that their events never reach SDL. Where the server cannot
// attach the program's memory (a remote display, another IPC namespace), the
// queue puts plain images instead, at most a few frames ahead of the server.
#pragma once

#include <cstdint>

#include "internal/window_present.h"

struct SDL_SysWMinfo;

namespace win32 {

class PresentQueue;

// A queue for `window`, when SDL shows it through X11 on a true-colour
// visual (the 24-bit one takes X8R8G8B8 pixels as they are; 16-bit, 30-bit
// and 32-bit ones get each pixel converted). Without X11 there is no queue:
// the window shows frames through SDL's window surface. On a visual that
// cannot show the frames at all (8-bit colour maps), no queue and its depth;
// with no memory for one frame's image, no queue either. Prints nothing.
struct QueueOpening {
  PresentQueue* queue = nullptr;
  int unsupportedDepth = 0;
  bool outOfMemory = false;
};
QueueOpening OpenPresentQueue(const SDL_SysWMinfo& window);
// Gives back what the queue holds. Images the server may still be reading
// stay valid for it: its own mapping or its copy outlives ours.
void ClosePresentQueue(PresentQueue* queue);

// Shows `frame`, scaled to the `width` x `height` client area, by one image
// put. `area`, in frame coordinates, bounds what changed since the frame
// before; the whole frame when the window's own content changed. Waits only
// when every image is still with the server. False when the window or the
// connection is gone.
bool QueuePresent(PresentQueue& queue, const platform::FrameView& frame, const RECT& area, int width, int height);
// Fills the client area with `colour` (0x00RRGGBB), as the background brush does.
bool QueueFill(PresentQueue& queue, std::uint32_t colour, int width, int height);
// Handles what the server has sent so far, without waiting.
void PollPresentQueue(PresentQueue& queue);
// True once the server has said that the window no longer exists (another
// client destroyed it).
bool PresentWindowGone(const PresentQueue& queue);

}  // namespace win32
