/*
 * Mixes 16-bit samples into an output buffer and decides, from the time of the last sound, when a
 * gap must be filled.
 */
#include <Rendering/SoundMixer.h>

#include <algorithm>
#include <cstring>

void CSoundMixer::Mix(BYTE* output, DWORD capacity, DWORD* length, const BYTE* input, DWORD inputLength,
                      int volume) {
  const int v = std::clamp(volume, 0, 100);
  const DWORD bytes = std::min(inputLength, capacity) & ~DWORD(1);
  for (DWORD at = 0; at < bytes; at += 2) {
    int16_t in;
    int16_t out;
    std::memcpy(&in, input + at, 2);
    std::memcpy(&out, output + at, 2);
    const int s = (int(in) * v) / 100;
    // Halves are added, doubled and clamped: 30000 and 10000 give 40000, stored as 32767.
    const int r = std::clamp(2 * (out / 2 + s / 2), -32767, 32767);
    const int16_t result = static_cast<int16_t>(r);
    std::memcpy(output + at, &result, 2);
  }
  *length = std::max(*length, bytes);
}

bool CSoundMixer::Clock(LONGLONG* lastSound, LONGLONG t, bool delivered, DWORD capacity, DWORD* length) {
  if (delivered || *lastSound <= 0) {
    *lastSound = t;
    return delivered;
  }
  // The clock then advances by one gap, not to t, so a late caller catches up over several calls.
  if (t - *lastSound < kGapTime) return false;
  *lastSound += kGapTime;
  if (kGapBytes <= capacity) *length = kGapBytes;
  return true;
}
