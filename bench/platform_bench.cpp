// The window layer's costs in a frame, in a private X server: PeekMessage
// with nothing waiting (as the message loop calls it before every frame),
// and one look at the connection (what PeekMessage does at most every half
// millisecond: one non-blocking read).
#include <benchmark/benchmark.h>
#include <windows.h>

#include <cstdlib>
#include <memory>

#include "support/x_server.h"
#include "win32/video.h"
#include "x11/window.h"

namespace {

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// One server and one window for the run; what the window's creation
// queued is taken first.
HWND Window() {
  static HWND window = [] {
    static test::VirtualX server;
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BENCH";
    RegisterClassExA(&wc);
    HWND made = CreateWindowExA(0, "BENCH", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                                wc.hInstance, nullptr);
    MSG msg;
    for (int i = 0; i < 100000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      DispatchMessageA(&msg);
    }
    ValidateRect(made, nullptr);
    return made;
  }();
  return window;
}

void BM_PeekMessageNothingWaiting(benchmark::State& state) {
  if (Window() == nullptr) {
    state.SkipWithError("no window");
    return;
  }
  MSG msg;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  }
}
BENCHMARK(BM_PeekMessageNothingWaiting);

void BM_ConnectionLookNothingWaiting(benchmark::State& state) {
  if (Window() == nullptr) {
    state.SkipWithError("no window");
    return;
  }
  for (auto _ : state) {
    x11::Pump();
  }
}
BENCHMARK(BM_ConnectionLookNothingWaiting);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  win32::ShutDown();
  return 0;
}
