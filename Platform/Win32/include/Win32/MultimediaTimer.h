// Multimedia timers: a callback (or an event) after a delay, once or periodically. Each timer runs on
// a thread of its own; periodic timers keep a fixed rate (a late tick does not shift the later ones).
#pragma once

#include "TimeApi.h"

typedef void(CALLBACK* LPTIMECALLBACK)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                        DWORD_PTR reserved2);

#define TIME_ONESHOT 0x0000
#define TIME_PERIODIC 0x0001
#define TIME_CALLBACK_FUNCTION 0x0000
#define TIME_CALLBACK_EVENT_SET 0x0010
#define TIME_CALLBACK_EVENT_PULSE 0x0020
#define TIME_KILL_SYNCHRONOUS 0x0100
#define MMSYSERR_NOERROR 0
#define MMSYSERR_INVALPARAM 11

typedef struct timecaps_tag {
  UINT wPeriodMin;
  UINT wPeriodMax;
} TIMECAPS, *LPTIMECAPS;

extern "C" {
// With TIME_CALLBACK_EVENT_SET/PULSE, callback is an event HANDLE to set or pulse. Returns the timer id,
// 0 when the arguments are invalid.
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Stops the timer; a callback that is running is waited for (up to 5 s, then reported on the debug
// output), except when the timer is killed from its own callback.
MMRESULT timeKillEvent(UINT timerId);
MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size);
}
