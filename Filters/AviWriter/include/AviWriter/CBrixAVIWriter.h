// "Brix AVI Writer": writes one video and one audio stream into an AVI file.
#pragma once

#include <AviFile/Vfw.h>
#include <Bases/CBaseMuxerFilter.h>

// {8201DAD9-231B-4F0F-AFF5-63887397855D}
DEFINE_GUID(CLSID_BrixAVIWriter, 0x8201DAD9, 0x231B, 0x4F0F, 0xAF, 0xF5, 0x63, 0x88, 0x73, 0x97, 0x85, 0x5D);

class CBrixAVIWriter : public CBaseMuxerFilter, public IAMFilterMiscFlags, public IFileSinkFilter2 {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

  CBrixAVIWriter(LPUNKNOWN outer, HRESULT* phr);
  ~CBrixAVIWriter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IAMFilterMiscFlags
  STDMETHODIMP_(ULONG) GetMiscFlags() override;
  // IFileSinkFilter2
  STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) override;
  STDMETHODIMP SetMode(DWORD flags) override;
  STDMETHODIMP GetMode(DWORD* flags) override;

  HRESULT CreateInputPins() override;
  HRESULT CreateOutputPins() override { return S_OK; }
  HRESULT ProcessSample(CMixerInputPin* pin, IMediaSample* sample) override;
  CMixerInputPin* CreateInputPin(LPCWSTR name, int id, HRESULT* phr) override;
  HRESULT EndOfAllStreams() override;
  HRESULT CheckInputType(CMixerInputPin* pin, const CMediaType* type) override;
  HRESULT OnStartStreaming() override;
  HRESULT OnStopStreaming() override;

  // The first write or close failure of the current or last run (S_OK when none).
  HRESULT WriteError() const { return m_writeError; }
  // Reports a failed write once per run to the log and, as EC_ERRORABORT, to the graph.
  void ReportWriteError(HRESULT hr);

 private:
  CCritSec m_writerLock;
  WCHAR* m_fileName = nullptr;
  PAVIFILE m_file = nullptr;
  HRESULT m_writeError = S_OK;
};
