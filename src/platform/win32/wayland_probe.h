// A Wayland compositor as the window layer meets it before SDL does: what a
// connection of its own finds there, and a guard on SDL's start-up there.
#pragma once

#include <csignal>
#include <cstddef>

namespace win32 {

// What a connection of its own finds of the compositor SDL is to reach
// (WAYLAND_DISPLAY, else wayland-0). A close signal ends its wait.
enum class Compositor { Unreachable, WithoutSeat, WithSeat };
Compositor AskCompositor();
// Why no window could be made with the compositor unreachable: it never
// answered, or it went away meanwhile; the compositor named.
void UnreachableWhy(bool wentAway, char* why, std::size_t size);

// SDL 2's Wayland start-up crashes when the compositor goes away in its
// midst (the seat it asked for never comes). While one of these guards it
// (`wayland` true), a crash is looked into: where the compositor's socket
// takes no connection any more, the process ends as one whose window could
// not be made, with the line "<program>: <cannotOpen>: <why>" and E_FAIL;
// any other crash is left to take its course.
class CrashWhileConnecting {
 public:
  CrashWhileConnecting(bool wayland, const char* cannotOpen);
  ~CrashWhileConnecting();
  CrashWhileConnecting(const CrashWhileConnecting&) = delete;
  CrashWhileConnecting& operator=(const CrashWhileConnecting&) = delete;

 private:
  bool guarded_;
  struct sigaction previousSegv_ {};
  struct sigaction previousBus_ {};
};

}  // namespace win32
