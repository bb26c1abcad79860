// Dispatches the calling thread's messages until a condition holds or a time limit passes.
#pragma once

#include <Win32/WinTypes.h>

#include <functional>

// True when done() held after a dispatched message; false when the limit passed first.
bool PumpMessagesUntil(const std::function<bool()>& done, UINT limitMs = 60000);
