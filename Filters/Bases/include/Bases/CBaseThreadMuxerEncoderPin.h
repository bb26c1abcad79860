// A muxer encoder input whose encoder runs on a thread of its own.
#pragma once

#include "CBaseEncoderThread.h"
#include "CBaseMuxerEncoderPin.h"

class CBaseThreadMuxerEncoderPin : public CBaseMuxerEncoderPin {
 public:
  // The thread holds at most this many samples before a receive waits for it.
  static const int kMaxPending = 5;

  CBaseThreadMuxerEncoderPin(LPCTSTR objectName, CBaseMuxerFilter* filter, HRESULT* phr, LPCWSTR name, int id,
                             CEncoderBase* encoder, BOOL ownsEncoder);
  ~CBaseThreadMuxerEncoderPin() override;

  HRESULT Active() override;
  HRESULT Inactive() override;
  STDMETHODIMP EndFlush() override;
  HRESULT OnReceive(IMediaSample* sample) override;
  void FinishPending() override;

 protected:
  // Passes on every sample the thread has finished; returns how many there were.
  int MoveFinished(BOOL append);

  CBaseEncoderThread m_thread;
};
