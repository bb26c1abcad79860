/*
 * Moves encoding off the thread that delivers the input. OnReceive gives a copy of each sample to
 * m_thread and collects whatever the thread has finished by then, so an encoded sample can leave
 * during the call for a later input. What the thread still holds at the end is fetched by
 * FinishPending, which the filter's Stop calls before it writes the queues.
 */
#include "Bases/CBaseThreadMuxerEncoderPin.h"

#include <MediaRuntime/CBufferedMediaSample.h>
#include <MediaRuntime/RuntimeLog.h>

#include <new>

#include "Bases/CBaseMuxerFilter.h"

namespace {
// How long Stop waits for the encoder thread to finish what it holds.
const DWORD kFinishWaitMs = 10000;
}  // namespace

CBaseThreadMuxerEncoderPin::CBaseThreadMuxerEncoderPin(LPCTSTR objectName, CBaseMuxerFilter* filter, HRESULT* phr,
                                                       LPCWSTR name, int id, CEncoderBase* encoder, BOOL ownsEncoder)
    : CBaseMuxerEncoderPin(objectName, filter, phr, name, id, encoder, ownsEncoder), m_thread(encoder, nullptr, phr) {}

CBaseThreadMuxerEncoderPin::~CBaseThreadMuxerEncoderPin() { m_thread.Stop(); }

HRESULT CBaseThreadMuxerEncoderPin::Active() {
  if (m_encoder) {
    HRESULT hr = m_thread.Start();
    if (FAILED(hr)) return hr;
  }
  return CBaseMuxerEncoderPin::Active();
}

HRESULT CBaseThreadMuxerEncoderPin::Inactive() {
  // The thread must be stopped before the base class reopens the encoder it uses.
  m_thread.Stop();
  return CBaseMuxerEncoderPin::Inactive();
}

STDMETHODIMP CBaseThreadMuxerEncoderPin::EndFlush() {
  HRESULT hr = CBaseMuxerEncoderPin::EndFlush();
  m_thread.Flush();
  return hr;
}

int CBaseThreadMuxerEncoderPin::MoveFinished(BOOL append) {
  int moved = 0;
  IMediaSample* encoded = nullptr;
  while (m_thread.Get(&encoded) == S_OK && encoded) {
    PassOn(encoded, append);
    encoded = nullptr;
    ++moved;
  }
  return moved;
}

HRESULT CBaseThreadMuxerEncoderPin::OnReceive(IMediaSample* sample) {
  if (!m_encoder || !m_encoder->IsStarted() || !m_thread.IsRunning()) return S_OK;
  CBufferedMediaSample* copy = new (std::nothrow) CBufferedMediaSample(sample, reinterpret_cast<LONG_PTR>(this));
  if (!copy) return E_OUTOFMEMORY;
  copy->AddRef();
  m_thread.Put(copy);
  copy->Release();
  if (MoveFinished(FALSE) > 0) return S_OK;
  // Nothing finished yet: let the thread catch up while it holds too much, half a sample at a time.
  REFERENCE_TIME start = 0, stop = 0;
  DWORD pause = 20;
  // Times are in 100 ns units, so dividing by 20000 gives half the duration in milliseconds:
  // 400000 units, or 40 ms, give a wait of 20 ms.
  if (SUCCEEDED(sample->GetTime(&start, &stop)) && stop > start) pause = static_cast<DWORD>((stop - start) / 20000);
  if (pause == 0) pause = 1;
  while (m_thread.PendingCount() > kMaxPending) {
    // Receive holds m_pinLock during this wait and FinishPending needs it, so the stop event has
    // to end the wait.
    if (WaitForSingleObject(m_muxer->StopEvent(), pause) == WAIT_OBJECT_0) break;
  }
  return S_OK;
}

void CBaseThreadMuxerEncoderPin::FinishPending() {
  CAutoLock lock(&m_pinLock);
  if (!m_thread.IsRunning()) return;
  if (!m_thread.WaitUntilIdle(kFinishWaitMs))
    MC_RUNTIME_LOG_WARNING("CBaseThreadMuxerEncoderPin::FinishPending", "Encoder thread did not finish in time", S_FALSE);
  // The filter is stopping and writes the whole queue next.
  MoveFinished(TRUE);
}
