// Input pin of a filter that consumes its stream itself (no output pins): end of stream becomes
// EC_COMPLETE, sent at once when running and on the next run when it came while paused.
#pragma once

#include "CBaseInputPin.h"

class CRenderedInputPin : public CBaseInputPin {
 public:
  CRenderedInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);

  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP EndFlush() override;
  HRESULT Active() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

 protected:
  void DoCompleteHandling();

  BOOL m_bAtEndOfStream = FALSE;
  BOOL m_bCompleteNotified = FALSE;
};
