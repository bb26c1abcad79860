// File Writer: writes what its input pin receives, as samples or through the pin's IStream, into the
// file named through IFileSinkFilter2. The file is emptied when the filter starts, unless another
// writer holds it locked (ERROR_SHARING_VIOLATION); it stays locked while it is written.
#pragma once

#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <DirectShow/BaseClasses/CMediaType.h>
#include <Media/FileSink.h>

#include <string>

class CFileWriterInputPin;

class CFileWriter : public CBaseFilter, public IFileSinkFilter2, public IAMFilterMiscFlags {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  CFileWriter(LPUNKNOWN pUnk, HRESULT* phr);
  ~CFileWriter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  // Opens (and empties) the file when leaving the stopped state; closes it on stop unless
  // the upstream filter writes through the stream and has not committed yet.
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

  // IFileSinkFilter / IFileSinkFilter2
  STDMETHODIMP SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP SetMode(DWORD dwFlags) override;
  STDMETHODIMP GetMode(DWORD* pdwFlags) override;

  // IAMFilterMiscFlags
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  // Called by the input pin, under the write lock.
  HRESULT WriteAt(uint64_t offset, const void* data, size_t size);
  uint64_t FileSize();
  // Makes the file complete and closes it; later writes fail until the next start.
  HRESULT CloseFile();
  void EndOfStream();
  void SetStreamWriter(bool on) { m_streamWriter = on; }
  CCritSec* WriteLock() { return &m_writeLock; }

 private:
  HRESULT OpenFile();
  // One EC_ERRORABORT per run for the first failure.
  void ReportFailure(HRESULT hr);

  CCritSec m_stateLock;
  CCritSec m_writeLock;
  CFileWriterInputPin* m_pPin = nullptr;
  std::wstring m_fileName;
  CMediaType m_fileType;
  mcmedia::FileSink m_sink;
  bool m_open = false;
  // Held while the file is written (an advisory lock other writers see).
  int m_lockFd = -1;
  bool m_streamWriter = false;
  bool m_failureReported = false;
  bool m_completeSent = false;
};
