// A muxer that writes its byte stream into a file of its own (IFileSinkFilter2).
#pragma once

#include "CBaseMuxerStreamOutFilter.h"

// Adds file naming and the renderer flag to the stream-writing muxer. The bytes go to the
// inherited m_outputStream, not to a downstream pin.
class CBaseWriterFilter : public CBaseMuxerStreamOutFilter, public IAMFilterMiscFlags, public IFileSinkFilter2 {
 public:
  CBaseWriterFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr)
      : CBaseMuxerStreamOutFilter(name, outer, clsid, phr) {}
  ~CBaseWriterFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // With no output pin, the filter graph needs this flag to count the filter as a renderer whose
  // completion it waits for.
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
  STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) override;
  // Any mode is accepted and ignored.
  STDMETHODIMP SetMode(DWORD) override { return S_OK; }
  STDMETHODIMP GetMode(DWORD* flags) override;

  // Satisfies the base's pure hook without adding a pin.
  HRESULT CreateOutputPins() override { return S_OK; }
  HRESULT EndOfAllStreams() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

 protected:
  WCHAR* m_fileName = nullptr;
};
