// Focus, activation, capture, mouse tracking, key states and the cursor position.
#pragma once

#include <User/WinUser.h>

// The character a key makes (with the current shift state), 0 for none.
wchar_t KeyToChar(UINT virtualKey);
// Key state as of the last message retrieved by this thread's loop (what GetKeyState reports).
void UpdateKeyStateFrom(const MSG& msg);
// Forgets a window that is being destroyed.
void ForgetInputWindow(HWND hwnd);
