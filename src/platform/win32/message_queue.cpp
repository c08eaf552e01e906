// The message queue. Posted messages wait in a ring in the order they came;
// the window system's events are read only when no posted message waits,
// and only as many as the ring has room for (the rest wait in the window
// system's queue).
// Events that the platform sends rather than posts (size, move, activation)
// reach the window procedure from inside PeekMessage, as they do there.
#include "win32/message_queue.h"

#include <SDL.h>

#include <array>
#include <chrono>

#include "backends/backend.h"
#include "win32/keyboard.h"
#include "process/signals.h"
#include "win32/video.h"
#include "win32/window.h"
#include "windowing/native_window.h"
#include "x11/window.h"

namespace win32 {

namespace {

constexpr std::size_t kCapacity = 10000;
// Room kept for what one event can add (a close request for every window).
constexpr std::size_t kEventRoom = kMaxWindows + 1;

constinit std::array<MSG, kCapacity> ring{};
constinit std::size_t head = 0;
constinit std::size_t count = 0;
constinit bool quitPending = false;
constinit int quitCode = 0;

// Asking the window system for its events costs system calls, several a
// time; the loop asks on every turn, thousands of times a second. Within
// this long of the last time, only what SDL holds already is read: input
// still arrives within a fraction of a millisecond.
constexpr std::chrono::microseconds kPumpInterval{500};
constinit std::chrono::steady_clock::time_point lastPump{};

MSG& At(std::size_t i) { return ring[(head + i) % kCapacity]; }

void RemoveAt(std::size_t i) {
  // The messages before it move back one place into its own, and the front
  // place is given up: removal from the front, the usual case, moves none.
  for (std::size_t j = i; j > 0; --j) {
    At(j) = At(j - 1);
  }
  head = (head + 1) % kCapacity;
  --count;
}

bool Matches(const MSG& msg, HWND window, UINT first, UINT last) {
  const bool anyWindow = window == nullptr;
  const bool threadOnly = window == reinterpret_cast<HWND>(-1);
  const bool windowOk = anyWindow || (threadOnly ? msg.hwnd == nullptr : msg.hwnd == window);
  const bool rangeOk = (first == 0 && last == 0) || (msg.message >= first && msg.message <= last);
  return windowOk && rangeOk;
}

// Milliseconds since the first message was made.
DWORD Ticks() {
  static const auto start = std::chrono::steady_clock::now();
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

MSG Make(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{window, message, wParam, lParam, Ticks(), POINT{0, 0}};
}

// A new client-area size: the class asks for a whole redraw on any change.
void Resized(Window& w, int width, int height) {
  if (width != w.width || height != w.height) {
    w.width = width;
    w.height = height;
    w.Redraw();
    Send(w, WM_SIZE, w.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(w.width, w.height));
  }
}

void Minimized(Window& w) {
  if (!w.minimized) {
    w.minimized = true;
    Send(w, WM_SIZE, SIZE_MINIMIZED, 0);
  }
}

void Restored(Window& w) {
  if (w.minimized || w.maximized) {
    w.minimized = false;
    w.maximized = false;
    Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w.width, w.height));
  }
  w.Redraw();
}

void Focused(Window& w, bool in) {
  Send(w, WM_ACTIVATE, in ? WA_ACTIVE : WA_INACTIVE, 0);
  if (w.used) {
    Send(w, in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
  }
}

// An event of a window the layer speaks to itself.
void NativeEvent(const windowing::Event& event) {
  Window* w = FromNative(event.window);
  if (w == nullptr) {
    return;
  }
  switch (event.kind) {
    case windowing::EventKind::Close:
      Post(HandleOf(*w), WM_CLOSE, 0, 0);
      break;
    case windowing::EventKind::Exposed:
      w->Redraw();
      break;
    case windowing::EventKind::Resized:
      Resized(*w, event.width, event.height);
      break;
    case windowing::EventKind::Moved:
      w->x = event.x;
      w->y = event.y;
      Send(*w, WM_MOVE, 0, MAKELPARAM(w->x, w->y));
      break;
    case windowing::EventKind::Minimized:
      Minimized(*w);
      break;
    case windowing::EventKind::Restored:
      Restored(*w);
      break;
    case windowing::EventKind::FocusGained:
    case windowing::EventKind::FocusLost:
      Focused(*w, event.kind == windowing::EventKind::FocusGained);
      break;
    case windowing::EventKind::Key: {
      UINT message = 0;
      WPARAM key = 0;
      LPARAM lParam = 0;
      if (KeyMessage(event.key, message, key, lParam)) {
        Post(HandleOf(*w), message, key, lParam);
      }
      break;
    }
  }
}

void WindowEvent(const SDL_WindowEvent& event) {
  Window* w = FromSdlId(event.windowID);
  if (w == nullptr) {
    return;
  }
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      Post(HandleOf(*w), WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      w->Redraw();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      Resized(*w, event.data1, event.data2);
      break;
    case SDL_WINDOWEVENT_MOVED:
      w->x = event.data1;
      w->y = event.data2;
      Send(*w, WM_MOVE, 0, MAKELPARAM(w->x, w->y));
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      Minimized(*w);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      w->maximized = true;
      w->minimized = false;
      w->MarkStale();
      Send(*w, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(w->width, w->height));
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
      Restored(*w);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Focused(*w, event.event == SDL_WINDOWEVENT_FOCUS_GAINED);
      break;
    default:
      break;
  }
}

void Translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      Window* w = FromSdlId(event.key.windowID);
      UINT message = 0;
      WPARAM key = 0;
      LPARAM lParam = 0;
      if (w != nullptr && KeyMessage(event, message, key, lParam)) {
        Post(HandleOf(*w), message, key, lParam);
      }
      break;
    }
    case SDL_WINDOWEVENT:
      WindowEvent(event.window);
      break;
    default:
      break;  // SDL's quit event among them: close requests come per window and from signals
  }
}

// Turns waiting signals and window-system events into messages.
void ReadEvents() {
  if (process::TakeCloseSignal()) {
    ForEachWindow([](Window& w) { Post(HandleOf(w), WM_CLOSE, 0, 0); });
  }
  const bool x11 = UsesX11();
  if (!x11 && SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    return;
  }
  // Windows go with the window system: each is destroyed, with its messages.
  if (DisplayLost()) {
    SayDisplayLost();
    ForEachWindow([](Window& w) { DestroyWindow(w); });
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  const bool ask = now - lastPump >= kPumpInterval;
  if (ask) {
    lastPump = now;
  }
  // A window that another client destroyed goes the same way.
  ForEachWindow([ask](Window& w) {
    if (ask && w.backend != nullptr) {
      w.backend->Poll();
      // The frames' connection is the display to the program: the server
      // that dropped it (or went away) is lost, whatever SDL's connection
      // still says. The loss is said and the windows go at the next look.
      if (w.backend->ConnectionLost()) {
        MarkDisplayLost();
      }
    }
    if (GoneOnServer(w)) {
      w.gone = true;
      DestroyWindow(w);
    }
  });
  if (x11) {
    // Reading what the server sent waits for nothing.
    if (ask) {
      x11::Pump();
      CheckConnection();
    }
    windowing::Event event;
    while (count + kEventRoom <= kCapacity && x11::NextEvent(event)) {
      NativeEvent(event);
    }
    return;
  }
  // After a close signal, the windows' close requests are on their way and
  // the window system is not asked again: a wait begun now would end the
  // process before them.
  if (ask && !process::CloseAsked()) {
    // SDL's pump can wait for the compositor: a close signal meanwhile ends
    // the process at once.
    const process::SignalEndsWait wait;
    SDL_PumpEvents();
    CheckConnection();
  }
  SDL_Event event;
  while (count + kEventRoom <= kCapacity &&
         SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    Translate(event);
  }
}

bool TakePosted(MSG& msg, HWND window, UINT first, UINT last, UINT remove) {
  for (std::size_t i = 0; i < count; ++i) {
    if (Matches(At(i), window, first, last)) {
      msg = At(i);
      if ((remove & PM_REMOVE) != 0) {
        RemoveAt(i);
      }
      return true;
    }
  }
  return false;
}

}  // namespace

bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (count == kCapacity) {
    return false;
  }
  ring[(head + count) % kCapacity] = Make(window, message, wParam, lParam);
  ++count;
  return true;
}

void PostQuit(int exitCode) {
  quitPending = true;
  quitCode = exitCode;
}

bool Peek(MSG& msg, HWND window, UINT first, UINT last, UINT remove) {
  if (TakePosted(msg, window, first, last, remove)) {
    return true;
  }
  const bool wantsQuit = window == nullptr && ((first == 0 && last == 0) || (WM_QUIT >= first && WM_QUIT <= last));
  if (quitPending && wantsQuit) {
    msg = Make(nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0);
    if ((remove & PM_REMOVE) != 0) {
      quitPending = false;
    }
    return true;
  }
  ReadEvents();
  if (TakePosted(msg, window, first, last, remove)) {
    return true;
  }
  // A paint request stands until the window is validated; it is not removed.
  bool found = false;
  ForEachWindow([&](Window& w) {
    const HWND hwnd = HandleOf(w);
    if (!found && w.PaintDue() && Matches(Make(hwnd, WM_PAINT, 0, 0), window, first, last)) {
      msg = Make(hwnd, WM_PAINT, 0, 0);
      found = true;
    }
  });
  return found;
}

void DiscardMessages(HWND window) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (At(i).hwnd != window) {
      At(kept++) = At(i);
    }
  }
  count = kept;
}

}  // namespace win32
