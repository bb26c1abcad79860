// Focus, activation, capture, mouse tracking, key states and the cursor position.
#pragma once

#include <User/WinUser.h>

// The character a key makes (with the current shift state), 0 for none.
wchar_t KeyToChar(UINT virtualKey);
// Key state as of the last message retrieved by this thread's loop (what GetKeyState reports).
void UpdateKeyStateFrom(const MSG& msg);
// A typed key goes to the window that has the focus as the thread takes it from its queue, so keys typed
// right after a click reach the window the click focused even when the thread has not yet handled it.
void FollowKeyboardFocus(MSG* msg);
// Injected mouse input goes to the window under the pointer (or the capture window) as the thread takes it
// from its queue: a box that came up over the point since takes the click, a window disabled since takes
// none, a release follows the capture its press made. False when no window takes the message.
bool FollowPointer(MSG* msg);
// Forgets a window that is being destroyed.
void ForgetInputWindow(HWND hwnd);
