#include "MainWindowValues.h"

#include <algorithm>
#include <cwchar>

std::wstring RangeText(LONGLONG value, LONGLONG frameDuration, bool byFrames) {
  if (value == -1) return std::wstring();
  wchar_t text[64] = {};
  if (byFrames && frameDuration > 0)
    std::swprintf(text, 64, L"%lld", static_cast<long long>(value / frameDuration));
  else
    std::swprintf(text, 64, L"%.1f", static_cast<double>(value) / 10000000.0);
  return text;
}

float ScaledAnimation(float scale, LONG_PTR thousandths, float limit) {
  const float change = static_cast<float>(thousandths) / 1000.0f;
  return std::min(std::max(scale + change, 0.1f), limit);
}

bool KeepFailedSession(const RecoveryOutcome& outcome) {
  return (outcome.restoreAsked && !outcome.restored) || (outcome.sendAsked && !outcome.sent);
}
