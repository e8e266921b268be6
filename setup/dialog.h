// The setup dialog: its procedure, and the start-up that fills it from the payload before it is
// shown.
#pragma once

#include <windows.h>

INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
