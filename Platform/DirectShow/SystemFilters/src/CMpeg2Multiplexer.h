// MPEG-2 multiplexer: an MPEG-2 video input and an MPEG audio input written as a program stream
// into the file named through IFileSinkFilter. The file is written from the start and takes the
// name when it is finished: once every connected input has ended, or on stop.
#pragma once

#include <DirectShow/BaseClasses/CBaseFilter.h>

#include <memory>
#include <string>
#include <vector>

#include "ProgramStreamWriter.h"

class CMpeg2MultiplexerInputPin;

class CMpeg2Multiplexer : public CBaseFilter, public IFileSinkFilter, public IAMFilterMiscFlags {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  CMpeg2Multiplexer(LPUNKNOWN pUnk, HRESULT* phr);
  ~CMpeg2Multiplexer() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;

  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

  // IFileSinkFilter
  STDMETHODIMP SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

  // IAMFilterMiscFlags
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  // From the input pins, on their streaming threads.
  HRESULT Write(int stream, const BYTE* data, long size, REFERENCE_TIME start);
  HRESULT InputEnded(int stream);

 private:
  HRESULT StartFile();
  // Finishes the file once; later calls return the first result.
  HRESULT FinishFile();
  // One EC_ERRORABORT per run for the first failure.
  HRESULT Failed(HRESULT hr);

  CCritSec m_stateLock;
  CCritSec m_writeLock;
  CMpeg2MultiplexerInputPin* m_pins[2] = {};
  std::wstring m_fileName;
  std::unique_ptr<sysfilters::ProgramStreamWriter> m_writer;
  std::vector<bool> m_ended;  // by stream
  bool m_finished = true;
  HRESULT m_finishResult = S_OK;
  bool m_failureReported = false;
};
