// The arithmetic of the renderer's sound mix: 16-bit PCM of the sources summed into one unit, each
// scaled by its volume, and the clock that fills gaps without sound with silence.
#pragma once

#include <Win32/Windows.h>

class CSoundMixer {
 public:
  // Silence delivered per gap step: a tenth of a second of the mix format (176400 bytes per second).
  static constexpr DWORD kGapBytes = 17640;
  static constexpr LONGLONG kGapTime = 1000000;

  // Adds one source's samples into the output: s = input x volume / 100, r = 2 x (o / 2 + s / 2), kept
  // within -32767..32767. The volume is clamped to 0..100; nothing is written past the output's
  // capacity; the output length becomes the longest input's (within the capacity).
  static void Mix(BYTE* output, DWORD capacity, DWORD* length, const BYTE* input, DWORD inputLength, int volume);

  // One cycle of the sound clock at time line position t. With sound delivered, or before any, the
  // clock takes t; otherwise, once t is a tenth of a second past it, the clock moves on by exactly
  // that and the cycle delivers a tenth of a second of silence (length set when it fits). True when
  // the cycle delivers.
  static bool Clock(LONGLONG* lastSound, LONGLONG t, bool delivered, DWORD capacity, DWORD* length);
};
