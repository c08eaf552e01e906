// WinMain on the real window layer, where it must fail: the class name
// already taken, and no display to open the window on; and a window refused
// for its size before any connection is tried.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/main_window.h"
#include "display/display_device.h"

namespace {

// Registers a class of the default window procedure under `name`.
bool RegisterPlainClass(const char* name) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = name;
  return RegisterClassExA(&wc) != 0;
}

int RunWinMain() {
  char commandLine[] = "";
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
}

TEST(WinMainOnPlatformTest, NoDisplayMeansEFail) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(RunWinMain(), E_FAIL);
  EXPECT_EQ(mainWindow, nullptr);
  EXPECT_EQ(direct3D, nullptr);
  // The class stays registered, as after any failed window creation.
  EXPECT_TRUE(UnregisterClassA("MY_WINDOWS_CLASS", GetModuleHandleA(nullptr)));
}

TEST(WinMainOnPlatformTest, ClassAlreadyRegisteredMeansEFail) {
  ASSERT_TRUE(RegisterPlainClass("MY_WINDOWS_CLASS"));
  EXPECT_EQ(RunWinMain(), E_FAIL);
  EXPECT_EQ(mainWindow, nullptr);
  EXPECT_TRUE(UnregisterClassA("MY_WINDOWS_CLASS", GetModuleHandleA(nullptr)));
}

// A window that cannot be made for its arguments is refused before any
// connection is tried: nothing is printed about a display.
TEST(WinMainOnPlatformTest, NegativeSizeIsRefusedBeforeConnecting) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  ASSERT_TRUE(RegisterPlainClass("SIZES"));
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  testing::internal::CaptureStderr();
  const HWND window = CreateWindowExA(0, "SIZES", "", WS_POPUP, 0, 0, -5, 600, nullptr, nullptr, instance, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(window, nullptr);
  EXPECT_TRUE(UnregisterClassA("SIZES", instance));
}

}  // namespace
