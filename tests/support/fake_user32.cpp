// The scripted window manager: see the header.
#include "support/fake_user32.h"

#include "app/main_window.h"
#include "backends/backend.h"
#include "internal/frame_copy.h"
#include "internal/window_present.h"
#include "support/memory_windows/memory_window.h"

namespace test {

// These functions take the place of the Win32 window and message calls, and answer from the one
// FakeUser32 this pointer names. Scripted messages go from PeekMessageA to the program's loop, and
// DispatchMessageA hands them to MainWindowProc. PostQuitMessage only marks a quit, which a later
// PeekMessageA delivers. CreateWindowExA makes the in-memory window, PresentToWindow draws into
// it, and PeekMessageA logs the frames that arrived. The pointer must be set before any of this
// runs, since F() follows it unchecked.
FakeUser32* fakeUser32 = nullptr;

MSG Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{window, message, wParam, lParam, 0, POINT{0, 0}};
}

namespace {

FakeUser32& F() { return *fakeUser32; }

void Log(const std::string& call) { F().log.push_back(call); }

std::string Hex(std::uintptr_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

// A limit on turns after the script has run out, so that a loop that never
// ends fails the test instead of hanging it.
constexpr int kSpareTurns = 1000;

}  // namespace

}  // namespace test

using test::F;
using test::Hex;
using test::Log;

extern "C" {

// The name is logged as a number: a resource id shows as that id, a name given as text only as its
// address.
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
  Log("LoadIconA(" + Hex(reinterpret_cast<std::uintptr_t>(hInstance)) + ", " +
      std::to_string(reinterpret_cast<std::uintptr_t>(lpIconName)) + ")");
  return nullptr;  // the module holds no icon
}

HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  Log("LoadCursorA(" + Hex(reinterpret_cast<std::uintptr_t>(hInstance)) + ", " +
      std::to_string(reinterpret_cast<std::uintptr_t>(lpCursorName)) + ")");
  return reinterpret_cast<HCURSOR>(0xC0);
}

HGDIOBJ GetStockObject(int i) {
  Log("GetStockObject(" + std::to_string(i) + ")");
  // The handle carries the index, so object 4 comes back as 0xB4 and can be recognised in the
  // registered class.
  return reinterpret_cast<HGDIOBJ>(0xB0 + i);
}

ATOM RegisterClassExA(const WNDCLASSEXA* lpwcx) {
  Log("RegisterClassExA");
  F().registered = *lpwcx;
  // The struct copy above keeps only the caller's pointer, so the name's text is copied separately
  // to outlast the call.
  F().className = lpwcx->lpszClassName;
  return F().registerFails ? 0 : 0xC001;
}

BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  Log(std::string("UnregisterClassA(") + lpClassName + ", " + Hex(reinterpret_cast<std::uintptr_t>(hInstance)) + ")");
  return FALSE;  // the main window still exists
}

HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                     int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  // Class and title are appended as text, so both must be real strings; a class atom or a null
  // title would be read as an address.
  Log("CreateWindowExA(" + std::to_string(dwExStyle) + ", " + lpClassName + ", " + lpWindowName + ", " + Hex(dwStyle) +
      ", " + std::to_string(X) + ", " + std::to_string(Y) + ", " + std::to_string(nWidth) + ", " +
      std::to_string(nHeight) + ", " + Hex(reinterpret_cast<std::uintptr_t>(hWndParent)) + ", " +
      Hex(reinterpret_cast<std::uintptr_t>(hMenu)) + ", " + Hex(reinterpret_cast<std::uintptr_t>(hInstance)) + ", " +
      Hex(reinterpret_cast<std::uintptr_t>(lpParam)) + ")");
  F().windowTitle = lpWindowName;
  if (F().createFails) {
    return nullptr;
  }
  // The native window and the handle are set together. GetClientRect and PresentToWindow rely on
  // this when they follow native after checking only the handle.
  F().native.reset(test::MakeMemoryNativeWindow(nWidth, nHeight));
  F().window = reinterpret_cast<HWND>(0x1010);
  return F().window;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  Log("ShowWindow(" + std::string(hWnd == F().window ? "window" : "other") + ", " + std::to_string(nCmdShow) + ")");
  return TRUE;
}

BOOL UpdateWindow(HWND hWnd) {
  Log(std::string("UpdateWindow(") + (hWnd == F().window ? "window" : "other") + ")");
  return TRUE;
}

// Scripted turns come first, then a pending quit, then empty turns. With the turns {A, nullopt, B}
// and a quit posted while A is handled, the second call uses up the nullopt and returns WM_QUIT; B
// comes out only if the loop peeks again.
BOOL PeekMessageA(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  ++F().peeks;
  // A frame presented since the last turn shows in the log where it happened.
  const test::MemoryWindow* shown = F().native != nullptr ? &test::PixelsOf(*F().native) : nullptr;
  // Catches up one line per frame: with 3 presents and 1 logged, two "frame" lines are added
  // before this turn's message.
  for (; shown != nullptr && F().framesLogged < shown->presents; ++F().framesLogged) {
    Log("frame");
  }
  if (hWnd != nullptr || wMsgFilterMin != 0 || wMsgFilterMax != 0 || wRemoveMsg != PM_REMOVE) {
    Log("PeekMessageA with unexpected arguments");
  }
  if (F().nextTurn < F().turns.size()) {
    const std::optional<MSG> turn = F().turns[F().nextTurn++];
    if (turn.has_value()) {
      *lpMsg = *turn;
      // The script is written before the window exists, so its placeholder handle is exchanged for
      // the real one here.
      if (lpMsg->hwnd == test::kMainWindow) {
        lpMsg->hwnd = F().window;
      }
      return TRUE;
    }
    // An empty turn with a quit pending falls through to deliver it, as Windows gives WM_QUIT once
    // no other message waits.
    if (!F().quitPending) {
      return FALSE;
    }
  }
  if (F().quitPending) {
    F().quitPending = false;
    *lpMsg = test::Message(nullptr, WM_QUIT, static_cast<WPARAM>(F().quitCode));
    Log("WM_QUIT removed");
    return TRUE;
  }
  // nextTurn keeps counting past the script. With 2 turns, the values 2 to 1001 give 1000 empty
  // turns, and at 1002 the loop is ended with code 99.
  if (F().nextTurn++ >= F().turns.size() + test::kSpareTurns) {
    Log("loop did not end");
    *lpMsg = test::Message(nullptr, WM_QUIT, 99);
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG* lpMsg) {
  Log("TranslateMessage(" + Hex(lpMsg->message) + ")");
  return FALSE;
}

LRESULT DispatchMessageA(const MSG* lpMsg) {
  Log("DispatchMessageA(" + Hex(lpMsg->message) + ")");
  // A message without a window has no window procedure to go to, so it is logged and dropped.
  if (lpMsg->hwnd == nullptr) {
    return 0;
  }
  return MainWindowProc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  (void)hWnd;
  (void)wParam;
  (void)lParam;
  // Kept apart from the call log, so a test can check which messages the window procedure passed
  // on.
  F().defaulted.push_back(Msg);
  return F().defaultResult;
}

void PostQuitMessage(int nExitCode) {
  Log("PostQuitMessage(" + std::to_string(nExitCode) + ")");
  ++F().quitRequests;
  // A second call before delivery replaces the code: posting 1 and then 2 gives a single WM_QUIT
  // with 2, though quitRequests is 2.
  F().quitPending = true;
  F().quitCode = nExitCode;
}

// The two window functions the runtime asks, about the one window.
BOOL IsWindow(HWND hWnd) { return hWnd != nullptr && hWnd == F().window ? TRUE : FALSE; }

BOOL GetClientRect(HWND hWnd, RECT* lpRect) {
  if (!IsWindow(hWnd) || lpRect == nullptr) {
    return FALSE;
  }
  const test::MemoryWindow& shown = test::PixelsOf(*F().native);
  *lpRect = RECT{0, 0, shown.width, shown.height};
  return TRUE;
}

}  // extern "C"

namespace platform {

// The runtime's frames go to the window as the layer sends them.
bool PresentToWindow(HWND window, const void* source, const FrameView& frame, const RECT& changed) {
  if (!IsWindow(window)) {
    return false;
  }
  const test::MemoryWindow& shown = test::PixelsOf(*F().native);
  // The area depends on what the previous present left, so stale and lastSource are updated only
  // afterwards.
  const RECT area = AreaToPresent(F().stale, F().lastSource, source, frame, changed);
  F().stale = false;
  F().lastSource = source;
  return F().native->Backend().Present(frame, area, shown.width, shown.height);
}

}  // namespace platform
