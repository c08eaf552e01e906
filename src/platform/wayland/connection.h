// The connection to a Wayland compositor, spoken to with libwayland-client:
// the globals the windows use (wl_compositor, xdg_wm_base, wl_shm, wl_seat)
// and every wait on it, each a poll on the connection's descriptor and the
// close signals' one, with a timeout. libwayland itself never waits here:
// its reads and writes are the layer's (prepare, poll, read, dispatch).
#pragma once

#include <wayland-client.h>

#include <cstddef>

struct xdg_wm_base;

namespace wayland {

// Connects to the compositor WAYLAND_SOCKET or WAYLAND_DISPLAY names (else
// wayland-0) and learns its globals (once; true again while connected).
// False with the reason in `why`: no compositor there, none that answers,
// or one that lacks what a window needs (a seat among them).
bool Connect(char* why, std::size_t size);
bool Connected();
wl_display* Display();
wl_compositor* Compositor();
xdg_wm_base* WindowManager();
wl_shm* SharedMemory();
wl_seat* Seat();
// True once the connection broke (the compositor went away, or ended it).
bool Lost();

enum class Wake { Handled, TimedOut, Closing, Lost };
// Sends what is buffered, handles what has arrived, and waits at most
// `milliseconds` (0: not at all) for more, which it handles too; a close
// signal ends the wait.
Wake Dispatch(int milliseconds);
// Waits until the compositor has handled every request so far, within
// `milliseconds`; false when it did not (in time, or at all).
bool Roundtrip(int milliseconds);

// Why the compositor could not be reached, or went away while the window
// was being made: the compositor named.
void UnreachableWhy(bool wentAway, char* why, std::size_t size);

// Closes the connection.
void Disconnect();

}  // namespace wayland
