// The window layer's costs in a frame, in a private X server: PeekMessage
// with nothing waiting (as the message loop calls it before every frame),
// and one look at the connection (what PeekMessage does at most every half
// millisecond: one non-blocking read). And, with no server, the conversion
// of a frame's changed square (128 x 128 of an 800-pixel frame) to the
// 15-, 16-, 30- and 32-bit visuals' pixels, on each path this processor takes.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "x11/pixel_convert.h"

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

x11::PixelFormat Format(int bytes, x11::Channel red, x11::Channel green, x11::Channel blue, std::uint32_t opaque) {
  x11::PixelFormat f;
  f.bytesPerPixel = bytes;
  f.red = red;
  f.green = green;
  f.blue = blue;
  f.opaque = opaque;
  return f;
}

// Arguments: the visual (15, 16, 30, 32 bits) and the path (1 plain, 2 AVX2, 3 AVX-512).
void BM_ConvertSquare(benchmark::State& state) {
  const auto path = static_cast<x11::ConvertPath>(state.range(1));
  if (!x11::UseConvertPath(path)) {
    state.SkipWithError("this processor does not take that path");
    return;
  }
  x11::PixelFormat f;
  switch (state.range(0)) {
    case 15:
      f = Format(2, {10, 5}, {5, 5}, {0, 5}, 0);
      break;
    case 16:
      f = Format(2, {11, 5}, {5, 6}, {0, 5}, 0);
      break;
    case 30:
      f = Format(4, {20, 10}, {10, 10}, {0, 10}, 0);
      break;
    default:
      f = Format(4, {16, 8}, {8, 8}, {0, 8}, 0xFF000000u);
      break;
  }
  const x11::Conversion conversion = x11::ConversionOf(f);
  std::vector<std::uint32_t> frame(800 * 600, 0xFFFFFFu);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    frame[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
  }
  std::vector<std::uint8_t> image(800 * 600 * 4);
  const auto bytes = static_cast<std::size_t>(f.bytesPerPixel);
  for (auto _ : state) {
    for (std::size_t y = 50; y < 178; ++y) {
      x11::ConvertRun(conversion, frame.data() + y * 800 + 50, image.data() + (y * 800 + 50) * bytes, 128);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ConvertSquare)->ArgsProduct({{15, 16, 30, 32}, {1, 2, 3}});

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  win32::ShutDown();
  return 0;
}
