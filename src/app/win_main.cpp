// The application shell: the window class and the main window, the message
// loop that draws a frame on every turn that finds no message, and the end
// of the run. Escape, a close request and the window's destruction each ask
// to quit.
#include <windows.h>

#include "app/main_window.h"
#include "app/resource.h"
#include "display/display_device.h"

namespace {

constexpr LPCSTR kClassName = "MY_WINDOWS_CLASS";
constexpr LPCSTR kWindowTitle = "Direct3D (DX9) - Full Screen";

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      // Every other key is swallowed, not passed to default handling.
      if (wParam == VK_ESCAPE) {
        PostQuitMessage(0);
      }
      return 0;
    case WM_CLOSE:
      // Not passed on: the window is not destroyed, the loop ends instead.
      PostQuitMessage(0);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hWnd, message, wParam, lParam);
  }
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
  (void)hPrevInstance;
  (void)lpCmdLine;

  MSG uMsg{};

  WNDCLASSEX winClass{};
  winClass.cbSize = sizeof(WNDCLASSEX);
  winClass.style = CS_HREDRAW | CS_VREDRAW;
  winClass.lpfnWndProc = MainWindowProc;
  winClass.cbClsExtra = 0;
  winClass.cbWndExtra = 0;
  winClass.hInstance = hInstance;
  winClass.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(kIconResource));
  winClass.hIconSm = LoadIconA(hInstance, MAKEINTRESOURCEA(kIconResource));
  winClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  winClass.hbrBackground = static_cast<HBRUSH>(static_cast<void*>(GetStockObject(BLACK_BRUSH)));
  winClass.lpszMenuName = nullptr;
  winClass.lpszClassName = kClassName;

  if (RegisterClassExA(&winClass) == 0) {
    return E_FAIL;
  }

  mainWindow = CreateWindowExA(0, kClassName, kWindowTitle, WS_POPUP | WS_VISIBLE | WS_SYSMENU, 0, 0, screenWidth,
                               screenHeight, nullptr, nullptr, hInstance, nullptr);
  if (mainWindow == nullptr) {
    return E_FAIL;  // the class stays registered until the process ends
  }

  ShowWindow(mainWindow, nCmdShow);
  UpdateWindow(mainWindow);

  CreateDisplayDevice();

  // The test comes before each turn: the quit message is itself translated
  // and dispatched, to no effect, and no frame follows it.
  while (uMsg.message != WM_QUIT) {
    if (PeekMessageA(&uMsg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&uMsg);
      DispatchMessageA(&uMsg);
    } else {
      DrawFrame();
    }
  }

  ReleaseDisplayDevice();
  // The main window still exists, so the platform may refuse this.
  UnregisterClassA(kClassName, winClass.hInstance);

  return static_cast<int>(uMsg.wParam);
}
