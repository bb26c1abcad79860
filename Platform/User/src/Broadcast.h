// Registered messages broadcast to the top-level windows of other processes of the same user.
#pragma once

#include <User/WinUser.h>

#include <string>

// Starts listening for broadcasts from other processes (once; when this process gets its first window).
void StartBroadcastListener();
// Sends a registered message (0xC000-0xFFFF) to the other processes' listeners.
void BroadcastToOtherProcesses(UINT msg, WPARAM wParam, LPARAM lParam);
// Posts to this process's top-level windows only.
void PostToAllTopLevelWindows(UINT msg, WPARAM wParam, LPARAM lParam);
// The name a registered message number was made from (empty for others).
std::wstring RegisteredMessageName(UINT msg);
