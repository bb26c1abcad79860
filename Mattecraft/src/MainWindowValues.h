// Values the main window shows or computes from the renderer's numbers.
#pragma once

#include <Win32/Windows.h>

#include <string>

// The text of a render range edit: empty for -1; whole frames in frame mode (frameDuration > 0),
// else seconds with one decimal.
std::wstring RangeText(LONGLONG value, LONGLONG frameDuration, bool byFrames);

// The scale of an animation after a change of lParam / 1000, kept within 0.1 and the limit.
float ScaledAnimation(float scale, LONG_PTR thousandths, float limit);

// What becomes of a failed earlier session once it was offered: its backup stays when a restore was
// asked for and failed; its files stay when a report was asked for and its upload failed.
struct RecoveryOutcome {
  bool restoreAsked = false;
  bool restored = false;
  bool sendAsked = false;
  bool sent = false;
};
bool KeepFailedSession(const RecoveryOutcome& outcome);

// The message of a project save that failed with hr: the file, why, and that another file is chosen next.
std::wstring SaveFailureText(const std::wstring& path, HRESULT hr);
