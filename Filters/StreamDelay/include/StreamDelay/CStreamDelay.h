// "Brix Stream Delay": delays the content of a PCM audio or VIDEOINFO video stream while the
// samples keep their own times. Samples inside the delay window go out zeroed.
#pragma once

#include <DirectShow/BaseClasses/CTransInPlaceFilter.h>

#include "IStreamDelay.h"

class CDelayRing;

class CStreamDelay : public CTransInPlaceFilter, public IStreamDelay {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

  CStreamDelay(LPUNKNOWN outer, HRESULT* phr);
  ~CStreamDelay() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT Transform(IMediaSample* sample) override;

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;

  // IStreamDelay
  STDMETHODIMP SetDelay(LONG milliseconds) override;
  STDMETHODIMP GetDelay(LONG* milliseconds) override;
  STDMETHODIMP SetQueueSize(LONG records) override;
  STDMETHODIMP GetQueueSize(LONG* records) override;
  STDMETHODIMP SetMediaMask(DWORD mask) override;
  STDMETHODIMP GetMediaMask(DWORD* mask) override;

  static const LONG kMaxRecords = 500;

 private:
  LONG m_recordCount = 0;
  LONG m_queueSize = kMaxRecords;
  LONG m_delay = 0;
  DWORD m_mediaMask = 3;
  REFERENCE_TIME m_firstStop = 0;
  CDelayRing* m_ring = nullptr;
  CCritSec m_transformLock;
};
