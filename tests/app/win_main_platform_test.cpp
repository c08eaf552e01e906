// WinMain on the real window layer, where it must fail: the class name
// already taken, and no display to open the window on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/main_window.h"
#include "display/display_device.h"

namespace {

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
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "MY_WINDOWS_CLASS";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  EXPECT_EQ(RunWinMain(), E_FAIL);
  EXPECT_EQ(mainWindow, nullptr);
  EXPECT_TRUE(UnregisterClassA("MY_WINDOWS_CLASS", GetModuleHandleA(nullptr)));
}

}  // namespace
