// Source and splitter of any file the media engine reads: one output pin for the video
// (RGB32 bottom-up, or a YUV layout) and one for the sound (16-bit PCM), with seeking.
#pragma once

#include <DirectShow/BaseClasses/CSource.h>

#include <string>

class CMediaSource : public CSource, public IFileSourceFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  CMediaSource(LPUNKNOWN pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IFileSourceFilter: opens the file and makes the pins of its streams.
  STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

 private:
  std::wstring m_fileName;
};
