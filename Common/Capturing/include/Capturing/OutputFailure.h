// What the program tells and does about recordings that fail: the reason a file could not be written,
// and the repair of a recording whose process ended while it was written.
#pragma once

#include <Win32/WinTypes.h>

#include <string>

// The reason, as one line naming the file or folder, why the file could not be written: the disk is
// full, the folder does not exist or cannot be written, the path is a folder, the file is locked or
// read-only. Empty when none of these holds.
std::wstring OutputFailureReason(LPCWSTR file, HRESULT hr);
// The message with the reason, when there is one, on a line of its own.
std::wstring WithOutputFailureReason(LPCWSTR message, LPCWSTR file, HRESULT hr);

// Rebuilds the index of a recording cut short from the journal its writer kept beside it, through
// the class the journal names. S_FALSE when the file has no journal.
HRESULT RepairRecording(LPCWSTR file, LONGLONG* duration);
