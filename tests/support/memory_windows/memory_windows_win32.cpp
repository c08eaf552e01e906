// The in-memory windows as the tests make them: through the window layer's
// CreateWindowExA, with the tests' window system first in the list.
#include <map>

#include "support/memory_windows/memory_system.h"
#include "support/memory_windows/memory_window.h"

namespace test {

namespace {

// The windows CreateMemoryWindow made, by handle.
std::map<HWND, windowing::NativeWindow*>& ByHandle() {
  static std::map<HWND, windowing::NativeWindow*> windows;
  return windows;
}

// The map does not own the windows: one destroyed by a plain DestroyWindow leaves its entry
// behind, so IsWindow is asked before the stored pointer is handed out.
windowing::NativeWindow* Find(HWND window) {
  const auto it = ByHandle().find(window);
  if (it == ByHandle().end()) {
    return nullptr;
  }
  if (!IsWindow(window)) {
    ByHandle().erase(it);  // destroyed meanwhile, its pixels with it
    return nullptr;
  }
  return it->second;
}

}  // namespace

HWND CreateMemoryWindow(int width, int height, std::uint32_t colour) {
  static const char kClass[] = "memory window";
  // A class name registers once, so the static runs this on the first call alone.
  static const ATOM registered = [] {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = kClass;
    return RegisterClassExA(&windowClass);
  }();
  (void)registered;
  const HWND handle =
      CreateWindowExA(0, kClass, "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
  // Taken straight after the call that made it; taking also clears the record, so a later creation
  // that makes nothing finds null here and not this window.
  windowing::NativeWindow* made = TakeMadeLast();
  if (handle == nullptr || made == nullptr) {
    return nullptr;
  }
  ByHandle()[handle] = made;
  MemoryWindow& shown = PixelsOf(*made);
  // Written straight into the pixels, so neither `fills` nor `presents` counts it.
  std::fill(shown.pixels.begin(), shown.pixels.end(), colour);
  return handle;
}

void DestroyMemoryWindow(HWND window) {
  DestroyWindow(window);
  ByHandle().erase(window);
}

MemoryWindow* FindMemoryWindow(HWND window) {
  windowing::NativeWindow* native = Find(window);
  return native != nullptr ? &PixelsOf(*native) : nullptr;
}

std::uint32_t PixelAt(HWND window, int x, int y) {
  const MemoryWindow* w = FindMemoryWindow(window);
  // Rows follow one another: at width 800, pixel (50, 50) is entry 40050. The window must exist
  // and hold the point.
  return w->pixels[static_cast<std::size_t>(y * w->width + x)] & 0x00FFFFFFu;
}

void ExposeMemoryWindow(HWND window) {
  // A handle with no live window queues nothing; a window destroyed before the event is read takes
  // it out of the queue.
  if (windowing::NativeWindow* native = Find(window); native != nullptr) {
    windowing::Event event;
    event.kind = windowing::EventKind::Exposed;
    event.window = native;
    QueueEvent(event);
  }
}

}  // namespace test
