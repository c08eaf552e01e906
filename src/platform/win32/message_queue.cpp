// The message queue. Posted messages wait in a ring in the order they came;
// the window system's events are read only when no posted message waits,
// and only as many as the ring has room for (the rest wait in the window
// system's queue).
// Events that the platform sends rather than posts (size, move, activation)
// reach the window procedure from inside PeekMessage, as they do there.
#include "win32/message_queue.h"

#include <array>
#include <chrono>
#include <cstdint>

#include "backends/backend.h"
#include "process/signals.h"
#include "win32/keyboard.h"
#include "win32/video.h"
#include "win32/window.h"
#include "windowing/native_window.h"
#include "windowing/system.h"

namespace win32 {

namespace {

constexpr std::size_t kCapacity = 10000;
// Room kept for what one event can add (a close request for every window).
constexpr std::size_t kEventRoom = kMaxWindows + 1;

constinit std::array<MSG, kCapacity> ring{};
// Beside each message in the ring: for a key message of the window system,
// the modifiers its key event had (taken with it, for TranslateMessage), else
// kNoKeyState.
constexpr std::int16_t kNoKeyState = -1;
constinit std::array<std::int16_t, kCapacity> keyStates{};
constinit std::size_t head = 0;
constinit std::size_t count = 0;
constinit bool quitPending = false;
constinit int quitCode = 0;

// Asking the window system for its events costs system calls, several a
// time; the loop asks on every turn, thousands of times a second. Within
// this long of the last time, only what was read already is taken: input
// still arrives within a fraction of a millisecond.
constexpr std::chrono::microseconds kPumpInterval{500};
constinit std::chrono::steady_clock::time_point lastPump{};

MSG& At(std::size_t i) { return ring[(head + i) % kCapacity]; }
std::int16_t& KeyStateAt(std::size_t i) { return keyStates[(head + i) % kCapacity]; }

void RemoveAt(std::size_t i) {
  // The messages before it move back one place into its own, and the front
  // place is given up: removal from the front, the usual case, moves none.
  for (std::size_t j = i; j > 0; --j) {
    At(j) = At(j - 1);
    KeyStateAt(j) = KeyStateAt(j - 1);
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
      if (KeyMessage(event.key, message, key, lParam) && Post(HandleOf(*w), message, key, lParam)) {
        KeyStateAt(count - 1) = event.key.modifiers;
      }
      break;
    }
  }
}

// Turns waiting signals and window-system events into messages.
void ReadEvents() {
  if (process::TakeCloseSignal()) {
    ForEachWindow([](Window& w) { Post(HandleOf(w), WM_CLOSE, 0, 0); });
  }
  const windowing::System* system = WindowSystem();
  if (system == nullptr) {
    return;  // not connected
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
  ForEachWindow([](Window& w) {
    if (GoneOnServer(w)) {
      w.gone = true;
      DestroyWindow(w);
    }
  });
  // Reading what the window system sent waits for nothing.
  if (ask) {
    system->Pump();
    CheckConnection();
  }
  windowing::Event event;
  while (count + kEventRoom <= kCapacity && system->NextEvent(event)) {
    NativeEvent(event);
  }
}

bool TakePosted(MSG& msg, HWND window, UINT first, UINT last, UINT remove) {
  for (std::size_t i = 0; i < count; ++i) {
    if (Matches(At(i), window, first, last)) {
      msg = At(i);
      if ((remove & PM_REMOVE) != 0) {
        if (KeyStateAt(i) != kNoKeyState) {
          TakeKeyState(static_cast<std::uint8_t>(KeyStateAt(i)));
        }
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
  keyStates[(head + count) % kCapacity] = kNoKeyState;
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
      KeyStateAt(kept) = KeyStateAt(i);
      At(kept++) = At(i);
    }
  }
  count = kept;
}

}  // namespace win32
