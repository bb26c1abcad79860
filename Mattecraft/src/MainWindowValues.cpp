/*
 * Stateless functions that turn times, scales, recovery answers and error codes into what the main
 * window shows or decides.
 */
#include "MainWindowValues.h"

#include <algorithm>
#include <cwchar>

// Times are in 100 ns units. With 400000 per frame, 15000000 gives "37" in frames, the part frame
// cut off, and "1.5" in seconds. A frame duration of 0 falls back to seconds, which also avoids
// dividing by it.
std::wstring RangeText(LONGLONG value, LONGLONG frameDuration, bool byFrames) {
  if (value == -1) return std::wstring();
  wchar_t text[64] = {};
  if (byFrames && frameDuration > 0)
    std::swprintf(text, 64, L"%lld", static_cast<long long>(value / frameDuration));
  else
    std::swprintf(text, 64, L"%.1f", static_cast<double>(value) / 10000000.0);
  return text;
}

// The limit is applied last and so wins over 0.1. Scale 1.0 with -2000 would be -1.0 and becomes
// 0.1.
float ScaledAnimation(float scale, LONG_PTR thousandths, float limit) {
  const float change = static_cast<float>(thousandths) / 1000.0f;
  return std::min(std::max(scale + change, 0.1f), limit);
}

bool KeepFailedSession(const RecoveryOutcome& outcome) {
  return (outcome.restoreAsked && !outcome.restored) || (outcome.sendAsked && !outcome.sent);
}

std::wstring SaveFailureText(const std::wstring& path, HRESULT hr) {
  std::wstring reason;
  if (hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL) || hr == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL)) {
    reason = L"The disk is full.";
  } else if (hr == E_ACCESSDENIED || hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) ||
             hr == HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT)) {
    reason = L"The file or its folder may not be written.";
  } else if (hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    reason = L"Its folder does not exist.";
  } else if (hr == E_OUTOFMEMORY || hr == HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY)) {
    reason = L"There is not enough memory.";
  } else {
    // Other codes are shown in hex: E_FAIL reads "Error 0x80004005."
    wchar_t code[32] = {};
    std::swprintf(code, 32, L"0x%08X", static_cast<unsigned>(hr));
    reason = std::wstring(L"Error ") + code + L".";
  }
  return L"The project could not be saved to\n" + path + L"\n" + reason + L"\nChoose another file to save it to.";
}
