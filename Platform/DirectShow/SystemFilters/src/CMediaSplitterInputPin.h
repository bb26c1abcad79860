// Input of the media splitter: takes a byte stream (File Source (Async.)) and has the splitter open
// the file behind it when the connection completes.
#pragma once

#include <DirectShow/BaseClasses/CBaseInputPin.h>

class CMediaSplitter;

class CMediaSplitterInputPin : public CBaseInputPin {
 public:
  CMediaSplitterInputPin(CMediaSplitter* pFilter, CCritSec* pLock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Inactive() override;
  // The data is pulled through IAsyncReader; nothing is pushed here.
  STDMETHODIMP Receive(IMediaSample*) override { return E_UNEXPECTED; }

 private:
  CMediaSplitter* m_splitter;
};
