// Input pin of the muxer base: re-stamps samples into one time line and queues them for the
// filter's worker thread (interleaved modes) or hands them to the filter at once.
#pragma once

#include <MediaRuntime/CQueueBase.h>

#include "CMixerInputPin.h"

class CBaseMuxerFilter;

class CBaseMuxerInputPin : public CMixerInputPin {
 public:
  static const int kQueueSize = 5;

  CBaseMuxerInputPin(LPCTSTR objectName, CBaseMuxerFilter* filter, HRESULT* phr, LPCWSTR name, int id);
  ~CBaseMuxerInputPin() override;

  STDMETHODIMP Receive(IMediaSample* sample) override;
  HRESULT OnReceive(IMediaSample* sample) override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  // Adds a sample dropped while paused to the offset taken off later times.
  virtual void AddPausedDuration(IMediaSample* sample);

  // Called by the filter's Stop before it writes what is still queued: a pin that holds samples
  // elsewhere (an encoder thread) passes them on here.
  virtual void FinishPending() {}

  void SetCopy(BOOL copy) { m_copy = copy; }
  BOOL HasQueuedSample();
  // The oldest queued sample (the caller releases it), or null.
  IMediaSample* TakeSample();
  REFERENCE_TIME LastWrittenStop() const { return m_lastWrittenStop; }
  void SetLastWrittenStop(REFERENCE_TIME stop) { m_lastWrittenStop = stop; }

 protected:
  // Duration of a sample from its format, media times or properties; 0 when none is known.
  REFERENCE_TIME EstimateDuration(IMediaSample* sample, LONG length);
  // Takes over the caller's reference; waits for room unless append is set.
  void PutIntoQueue(IMediaSample* sample, BOOL append = FALSE);

  CBaseMuxerFilter* m_muxer;
  REFERENCE_TIME m_lastDuration = 0;
  LONG m_lastLength = 0;
  REFERENCE_TIME m_start = 0;
  REFERENCE_TIME m_stop = 0;
  REFERENCE_TIME m_pausedOffset = 0;
  REFERENCE_TIME m_lastWrittenStop = 0;
  CCritSec m_queueLock;
  BOOL m_copy;
  CQueueIUnknown<IMediaSample> m_queue;
};
