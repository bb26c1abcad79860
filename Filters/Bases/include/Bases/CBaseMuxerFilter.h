// Base of multiplexers and writers: inputs re-stamped into one time line, written either on each
// input's thread or interleaved by time on a worker thread of the filter.
#pragma once

#include <DirectShow/BaseClasses/CAMThread.h>

#include "CBaseMuxerInputPin.h"
#include "CMultiInOutFilterBase.h"
#include "IMuxerConfig.h"

class CBaseMuxerFilter : public CMultiInOutFilterBase, public CAMThread, public IMuxerConfig, public IConfigInterleaving {
 public:
  CBaseMuxerFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr);
  ~CBaseMuxerFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

  // IMuxerConfig
  STDMETHODIMP GetWriteWhilePaused(LONG* value) override;
  STDMETHODIMP SetWriteWhilePaused(LONG value) override;
  // IConfigInterleaving
  STDMETHODIMP put_Mode(InterleavingMode mode) override;
  STDMETHODIMP get_Mode(InterleavingMode* mode) override;
  STDMETHODIMP put_Interleaving(const REFERENCE_TIME*, const REFERENCE_TIME*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Interleaving(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }

  CMixerInputPin* CreateInputPin(LPCWSTR name, int id, HRESULT* phr) override;
  HRESULT ProcessSample(CMixerInputPin* pin, IMediaSample* sample) override;
  HRESULT InputEndOfStream(CMixerInputPin* pin) override;
  HRESULT OnStartStreaming() override;

  // One pass of interleaved writing; FALSE ends the worker thread.
  virtual BOOL MuxStep();

  BOOL IsQueuedMode() const { return m_mode == INTERLEAVE_CAPTURE || m_mode == INTERLEAVE_FULL; }
  HANDLE StopEvent() const { return m_stopEvent; }

 protected:
  DWORD ThreadProc() override;

  CCritSec m_settingsLock;
  REFERENCE_TIME m_muxTime = 0;
  HANDLE m_stopEvent;
  LONG m_writeWhilePaused = 1;
  InterleavingMode m_mode = INTERLEAVE_FULL;
};
