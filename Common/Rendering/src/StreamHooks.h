// What the renderer asks of a stream's sound and draining. Streams answer through their own
// operations once they carry them (the second argument picks those overloads first); a stream without
// them has no sound pending and is drained by waiting for its picture queue.
#pragma once

#include <MediaRuntime/CMemoryBuffer.h>
#include <Win32/Windows.h>

namespace rendering {

const DWORD kDrainStep = 10;
const DWORD kDrainLimit = 2000;

template <class S>
auto StreamAudioPending(S* stream, int) -> decltype(bool(stream->IsAudioPending())) {
  return bool(stream->IsAudioPending());
}
template <class S>
bool StreamAudioPending(S*, long) {
  return false;
}
template <class S>
auto StreamAudioUnit(S* stream, CMemoryBuffer** unit, int) -> decltype(bool(stream->GetAudioUnit(unit))) {
  return bool(stream->GetAudioUnit(unit));
}
template <class S>
bool StreamAudioUnit(S*, CMemoryBuffer**, long) {
  return false;
}
template <class S>
auto MarkDraining(S* stream, int) -> decltype(stream->SetDraining(true), void()) {
  stream->SetDraining(true);
}
template <class S>
void MarkDraining(S*, long) {}
template <class S>
auto SetStopEvent(S* stream, HANDLE event, int) -> decltype(stream->SetStopEvent(event), void()) {
  stream->SetStopEvent(event);
}
template <class S>
void SetStopEvent(S*, HANDLE, long) {}
template <class S>
auto WaitDrained(S* stream, int) -> decltype(stream->WaitQueueDrained(), void()) {
  stream->WaitQueueDrained();
}
template <class S>
void WaitDrained(S* stream, long) {
  for (DWORD waited = 0; stream->QueuedPictures() > 0 && waited < kDrainLimit; waited += kDrainStep)
    Sleep(kDrainStep);
}

}  // namespace rendering
