// The connection to a Wayland compositor, spoken to with libwayland-client:
// the globals the windows use (wl_compositor, xdg_wm_base, wl_shm, wl_seat
// and, where offered, zxdg_decoration_manager_v1) and every wait on it, each
// the layer's one wait (process/wait.h) on the connection's descriptor, until
// a deadline. libwayland itself never waits here: its reads and writes are the
// layer's (prepare, poll, read, dispatch), and nothing is added to what it
// sends while the compositor's socket is full (libwayland 1.21 ends the
// connection when its 4 KB of requests cannot be written).
#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>

#include "process/wait.h"

struct xdg_wm_base;
struct zxdg_decoration_manager_v1;

namespace wayland {

// Connects to the compositor WAYLAND_SOCKET or WAYLAND_DISPLAY names (else
// wayland-0) and learns its globals (once; true again while connected).
// False with the reason in `why`: no compositor there, none that answers,
// or one that lacks what a window needs. A seat is not needed: without one
// (a kiosk display, a headless compositor) the window shows and takes keys
// from a seat that comes later.
bool Connect(char* why, std::size_t size);
bool Connected();
wl_display* Display();
wl_compositor* Compositor();
xdg_wm_base* WindowManager();
wl_shm* SharedMemory();
wl_seat* Seat();                                  // null while the compositor offers none
std::uint32_t SeatCapabilities();                 // the seat's, as it last said (WL_SEAT_CAPABILITY_*)
zxdg_decoration_manager_v1* DecorationManager();  // null where not offered
// True once the connection broke (the compositor went away, or ended it).
bool Lost();
// Sends what is buffered; true when all of it went, so that the requests a
// turn adds (a frame's few hundred bytes) fit whatever libwayland's buffer.
bool RoomToSend();

enum class Wake { Handled, TimedOut, Closing, Lost };
// Sends what is buffered, handles what has arrived, and waits until `until`
// (process::Deadline::Now(): not at all) for more, which it handles too; a
// close signal ends the wait. TimedOut only once `until` has passed.
Wake Dispatch(const process::Deadline& until);
// Waits until the compositor has handled every request so far, within
// `milliseconds`; false when it did not (in time, or at all).
bool Roundtrip(int milliseconds);

// Why the compositor could not be reached, or went away while the window
// was being made: the compositor named.
void UnreachableWhy(bool wentAway, char* why, std::size_t size);

// Why the window was not made when the compositor answered everything but
// its configure, which did not come in `seconds`: the compositor named.
void UnconfiguredWhy(int seconds, char* why, std::size_t size);

// Closes the connection, the seat's keyboard first.
void Disconnect();

}  // namespace wayland
