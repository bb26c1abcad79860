// Owned wide strings of the settings objects (allocated with new[]).
#pragma once

#include <Win32/WinTypes.h>

// Frees *target and sets it to null; then, when text is not null, stores a zero-filled copy of it.
void AssignWideString(LPWSTR* target, LPCWSTR text);
