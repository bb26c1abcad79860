// Per-thread state of the framework.
#pragma once

#include <Mfc/CWnd.h>

#include <vector>

struct AfxThreadState {
  MSG lastSent{};                  // the message being handled (Default, reflection)
  CWnd* pendingCreate = nullptr;   // the object whose window CreateEx is creating
  int depth = 0;                   // messages being handled on this thread
  int quitCode = 0;                // exit code of the last WM_QUIT taken
};

AfxThreadState& AfxGetThreadState();
// Functions that delete the temporary wrappers of one kind of handle (called when the thread is idle).
void AfxAddTempMapCleanup(void (*cleanup)());
