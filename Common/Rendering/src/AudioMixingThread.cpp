/*
 * Passes the thread's work calls on to MixAudio of a rendering it does not own and that must
 * outlive it.
 */
#include "AudioMixingThread.h"

#include <Rendering/Rendering.h>

namespace {
const DWORD kMixPeriod = 70;
const LONG kOverrunPause = 10;
}  // namespace

CAudioMixingThread::CAudioMixingThread(CRendering* rendering)
    : CThread(L"AudioMixingThread", kMixPeriod, FALSE), m_rendering(rendering) {
  SetOverrunPause(kOverrunPause);
}

void CAudioMixingThread::DoWork(LPVOID) { m_rendering->MixAudio(); }
