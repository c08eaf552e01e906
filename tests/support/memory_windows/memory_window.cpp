// The in-memory window system: see the header. Its row of the table makes
// windows that are pixel buffers, sends no event of its own but the exposes
// a test asks for, and is never lost.
#include "support/memory_windows/memory_window.h"

#include <deque>

#include "backends/backend.h"
#include "internal/frame_copy.h"
#include "support/memory_windows/memory_system.h"
#include "windowing/system.h"

namespace test {

namespace {

// What the window's frames and fills go to: its pixels, at the size asked.
class MemoryBackend final : public backends::Backend {
 public:
  explicit MemoryBackend(MemoryWindow& shown) : shown_(shown) {}

  bool Present(const platform::FrameView& frame, const RECT& area, int width, int height) override {
    Resize(width, height);
    shown_.lastWritten = platform::CopyFrame(
        frame, area, platform::PixelTarget{shown_.pixels.data(), shown_.width, shown_.height, shown_.width});
    ++shown_.presents;
    return true;
  }

  bool Fill(std::uint32_t colour, int width, int height) override {
    Resize(width, height);
    std::fill(shown_.pixels.begin(), shown_.pixels.end(), colour);
    ++shown_.fills;
    return true;
  }

 private:
  void Resize(int width, int height) {
    if (width != shown_.width || height != shown_.height) {
      shown_.width = width;
      shown_.height = height;
      shown_.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    }
  }

  MemoryWindow& shown_;
};

class MemoryNativeWindow final : public windowing::NativeWindow {
 public:
  MemoryNativeWindow(int width, int height) : backend_(shown_) {
    backend = &backend_;
    shown_.width = width;
    shown_.height = height;
    shown_.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
  }
  ~MemoryNativeWindow() override;

  void Show() override {}
  void Hide() override {}
  void Minimize() override {}
  void Maximize() override {}
  void Restore() override {}
  bool Gone() const override { return false; }
  std::uint32_t Id() const override { return 0; }

  MemoryWindow shown_;

 private:
  MemoryBackend backend_;
};

// The window made last, which CreateMemoryWindow takes for the handle
// CreateWindowExA returns.
MemoryNativeWindow*& MadeLast() {
  static MemoryNativeWindow* window = nullptr;
  return window;
}
std::deque<windowing::Event>& Events() {
  static std::deque<windowing::Event> events;
  return events;
}

MemoryNativeWindow::~MemoryNativeWindow() {
  std::erase_if(Events(), [this](const windowing::Event& event) { return event.window == this; });
  if (MadeLast() == this) {
    MadeLast() = nullptr;
  }
}

bool Always() { return true; }
bool FindableAlways(char*, std::size_t) { return true; }
bool ConnectAlways(char*, std::size_t) { return true; }
bool Never() { return false; }
bool NoReason(char*, std::size_t) { return false; }
void Nothing() {}

windowing::MadeWindow MakeWindow(const windowing::WindowPlan& plan) {
  auto* window = new MemoryNativeWindow(plan.width, plan.height);
  window->x = plan.placed ? plan.x : 0;
  window->y = plan.placed ? plan.y : 0;
  MadeLast() = window;
  return {.window = window};
}

bool NextEvent(windowing::Event& event) {
  if (Events().empty()) {
    return false;
  }
  event = Events().front();
  Events().pop_front();
  return true;
}

// Nothing to free: a window's pixels go with it.
void Disconnect() { Events().clear(); }

}  // namespace

windowing::NativeWindow* MakeMemoryNativeWindow(int width, int height) { return new MemoryNativeWindow(width, height); }

MemoryWindow& PixelsOf(windowing::NativeWindow& window) { return static_cast<MemoryNativeWindow&>(window).shown_; }

windowing::NativeWindow* TakeMadeLast() {
  MemoryNativeWindow* window = MadeLast();
  MadeLast() = nullptr;
  return window;
}

void QueueEvent(const windowing::Event& event) { Events().push_back(event); }

}  // namespace test

namespace windowing {

// The row of the list of systems that the program leaves empty.
extern const System kMemoryWindowSystem;
constinit const System kMemoryWindowSystem = {
    .name = "memory",
    .Named = test::Always,
    .Findable = test::FindableAlways,
    .needs = nullptr,
    .Connect = test::ConnectAlways,
    .MakeWindow = test::MakeWindow,
    .WhyNotMade = test::NoReason,
    .Pump = test::Nothing,
    .NextEvent = test::NextEvent,
    .Lost = test::Never,
    .Disconnect = test::Disconnect,
};

}  // namespace windowing
