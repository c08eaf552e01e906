// hills_floor: the least a frame of hills can cost on this machine. It
// generates each frame's shades with the picture's arithmetic and puts only
// the 128 x 128 square into a window through the window layer, waiting for
// the server each frame, and nothing else: no device, no clear, no fills.
// Ends on a close request (or SIGTERM), like hills.
#include <windows.h>

#include <vector>

#include "internal/window_present.h"
#include "shades.h"

namespace {

LRESULT CALLBACK FloorProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE || (message == WM_KEYDOWN && wParam == VK_ESCAPE)) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

}  // namespace

int main() {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = FloorProc;
  wc.hInstance = instance;
  wc.hbrBackground = static_cast<HBRUSH>(static_cast<void*>(GetStockObject(WHITE_BRUSH)));
  wc.lpszClassName = "HILLS_FLOOR";
  if (RegisterClassExA(&wc) == 0) {
    return 1;
  }
  HWND window = CreateWindowExA(0, "HILLS_FLOOR", "hills floor", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                nullptr, instance, nullptr);
  if (window == nullptr) {
    return 1;
  }

  std::vector<std::uint32_t> frame(800 * 600, 0xFFFFFFu);
  const platform::FrameView view{frame.data(), 800, 600, 800};
  const RECT square{50, 50, 178, 178};
  bench::Shades shades{};
  std::uint32_t state = 1;
  MSG msg{};
  while (msg.message != WM_QUIT) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    bench::GenerateShades(state, shades);
    for (int row = 0; row < 128; ++row) {
      for (int col = 0; col < 128; ++col) {
        const std::uint32_t s = shades[static_cast<std::size_t>(row * 128 + col)];
        frame[static_cast<std::size_t>((row + 50) * 800 + col + 50)] = (s << 16) | (s << 8) | s;
      }
    }
    platform::PresentToWindow(window, &frame, view, square);
  }
  return 0;
}
