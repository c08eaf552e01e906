// The main window's procedure, shared by WinMain and its tests.
#pragma once

#include <windows.h>

LRESULT CALLBACK MainWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
