// Threads and the current process. Threads are never killed: there is no TerminateThread;
// owners ask their threads to stop and wait for them.
#pragma once

#include "Synch.h"

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID parameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000
#define STILL_ACTIVE 259L

#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_ERROR_RETURN 0x7fffffff

#define THREAD_ALL_ACCESS 0x1FFFFF
#define PROCESS_ALL_ACCESS 0x1FFFFF

extern "C" {
// CREATE_SUSPENDED keeps the routine from starting until ResumeThread brings the count to zero.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId);
// Returns the previous suspend count, (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE thread);
// Works only on a thread that was created suspended and has not started (ERROR_NOT_SUPPORTED otherwise).
DWORD SuspendThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetThreadId(HANDLE thread);
// Priorities are recorded and reported back, but the system's scheduling is left alone (a process
// without privileges could lower a thread but never raise it again). Normal values never fail.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// Names a thread for debuggers (the system keeps the first 15 bytes; a thread created suspended gets
// the name when it starts).
HRESULT SetThreadDescription(HANDLE thread, PCWSTR description);

DWORD GetCurrentThreadId();
HANDLE GetCurrentThread();  // pseudo handle, valid in the calling thread only
DWORD GetCurrentProcessId();
HANDLE GetCurrentProcess();  // pseudo handle
void Sleep(DWORD milliseconds);
DWORD SleepEx(DWORD milliseconds, BOOL alertable);
BOOL SwitchToThread();
}
