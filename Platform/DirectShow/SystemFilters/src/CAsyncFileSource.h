// File Source (Async): offers a file as a byte stream that the filter downstream pulls through
// IAsyncReader on the output pin.
#pragma once

#include <DirectShow/BaseClasses/CBaseFilter.h>

#include <string>

class CAsyncFileOutputPin;

class CAsyncFileSource : public CBaseFilter, public IFileSourceFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  CAsyncFileSource(LPUNKNOWN pUnk, HRESULT* phr);
  ~CAsyncFileSource() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // IFileSourceFilter
  STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

 private:
  CCritSec m_stateLock;
  CAsyncFileOutputPin* m_pPin = nullptr;
  std::wstring m_fileName;
  int m_fd = -1;
};
