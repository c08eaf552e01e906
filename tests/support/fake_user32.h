// A scripted window manager: a test double of the Win32 functions the shell
// calls, linked in place of the window layer. It logs every call in order,
// answers from a script, and hands out an in-memory window (the tests'
// window system's) so that the real Direct3D runtime can present into it.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "windowing/native_window.h"

namespace test {

struct FakeUser32 {
  // The script.
  bool registerFails = false;
  bool createFails = false;
  // One entry per PeekMessageA that finds no posted message: a message to
  // hand out, or nullopt for a turn that finds the queue empty.
  std::vector<std::optional<MSG>> turns;
  LRESULT defaultResult = 0x1234;

  // What was asked.
  std::vector<std::string> log;
  WNDCLASSEXA registered{};
  std::string className;
  std::string windowTitle;
  HWND window = nullptr;  // the window CreateWindowExA made
  // What the runtime presents into: an in-memory window, made without the
  // layer, which the window's frames go to as the layer would send them.
  std::unique_ptr<windowing::NativeWindow> native;
  bool stale = true;  // the next present sends the whole frame
  const void* lastSource = nullptr;
  std::vector<UINT> defaulted;  // messages passed to DefWindowProcA
  int quitRequests = 0;
  int peeks = 0;
  int framesLogged = 0;

  // Internal: the posted quit message and the next turn.
  bool quitPending = false;
  int quitCode = 0;
  std::size_t nextTurn = 0;
};

extern FakeUser32* fakeUser32;

// In a scripted message: the window CreateWindowExA will have made.
inline const HWND kMainWindow = reinterpret_cast<HWND>(-2);

MSG Message(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

}  // namespace test
