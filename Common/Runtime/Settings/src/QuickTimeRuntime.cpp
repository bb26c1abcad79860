#include <Settings/QuickTimeRuntime.h>

// No QuickTime layer is part of this program yet, so QuickTime output is never offered.
bool IsQuickTimeRuntimePresent() { return false; }
