// The system WM ASF Writer: writes its inputs, encoded as its profile says, into the ASF file named
// through IFileSinkFilter. The profile (IConfigAsfWriter) decides the inputs: one pin per stream.
#pragma once

#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <WindowsMedia/ConfigAsfWriter.h>

#include <memory>
#include <string>
#include <vector>

#include "AsfFileWriter.h"

class CWMAsfWriterInputPin;

class CWMAsfWriter : public CBaseFilter, public IFileSinkFilter, public IConfigAsfWriter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  CWMAsfWriter(LPUNKNOWN pUnk, HRESULT* phr);
  ~CWMAsfWriter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // Leaving the stopped state creates the file with one stream per connected input; stopping
  // completes it.
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

  // IFileSinkFilter
  STDMETHODIMP SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

  // IConfigAsfWriter
  STDMETHODIMP ConfigureFilterUsingProfile(IWMProfile* pProfile) override;
  STDMETHODIMP GetCurrentProfile(IWMProfile** ppProfile) override;

  // From the input pins, on their streaming threads.
  HRESULT Deliver(int index, IMediaSample* pSample);
  HRESULT InputEnded(int index);

 private:
  HRESULT UseProfile(const std::vector<wmrt::StreamSettings>& streams);
  HRESULT StartFile();
  HRESULT FinishFile();
  // EC_ERRORABORT once per run.
  HRESULT Failed(const mcmedia::MediaStatus& status);

  CCritSec m_stateLock;
  std::vector<wmrt::StreamSettings> m_profile;
  std::vector<CWMAsfWriterInputPin*> m_inputs;
  std::wstring m_fileName;
  std::unique_ptr<wmrt::AsfFileWriter> m_file;
  std::atomic<bool> m_failureReported{false};
  std::atomic<bool> m_completeSent{false};
};
