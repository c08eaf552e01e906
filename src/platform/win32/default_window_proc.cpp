// Default handling: the background brush for erase and paint requests, the
// close chain (Alt+F4 -> WM_SYSCOMMAND SC_CLOSE -> WM_CLOSE -> destruction),
// and the default results of creation messages. Everything else answers 0.
#include "win32/default_window_proc.h"

#include "win32/resources.h"
#include "win32/window.h"
#include "win32/window_class.h"

namespace win32 {

LRESULT DefaultWindowProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_ERASEBKGND: {
      const Brush* brush = FindBrush(w.windowClass->background);
      if (brush == nullptr || brush->hollow) {
        return 0;
      }
      FillClient(w, brush->colour);
      return 1;
    }
    case WM_PAINT:
      // What BeginPaint and EndPaint do: erase if asked, then validate.
      if (w.TakeErase()) {
        Send(w, WM_ERASEBKGND, 0, 0);
      }
      w.Validate();
      return 0;
    case WM_CLOSE:
      DestroyWindow(w);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0u) == SC_CLOSE) {
        Send(w, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & (1 << 29)) != 0) {
        Send(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace win32
