// AVI Mux: multiplexes video and audio inputs into a RIFF AVI file written through the IStream
// of the pin downstream (the File Writer). An input pin is added whenever the last one connects.
#pragma once

#include <DirectShow/BaseClasses/CBaseFilter.h>
#include <Media/AviWriter.h>

#include <memory>
#include <vector>

class CAviMuxInputPin;
class CAviMuxOutputPin;

class CAviMux : public CBaseFilter, public IConfigInterleaving {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  CAviMux(LPUNKNOWN pUnk, HRESULT* phr);
  ~CAviMux() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // Starting opens the file with one stream per connected input; stopping completes it.
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

  // IConfigInterleaving
  STDMETHODIMP put_Mode(InterleavingMode mode) override;
  STDMETHODIMP get_Mode(InterleavingMode* pMode) override;
  STDMETHODIMP put_Interleaving(const REFERENCE_TIME* prtInterleave, const REFERENCE_TIME* prtPreroll) override;
  STDMETHODIMP get_Interleaving(REFERENCE_TIME* prtInterleave, REFERENCE_TIME* prtPreroll) override;

  // From the input pins.
  void InputConnected();
  HRESULT WriteChunk(int stream, const void* data, size_t size, bool keyFrame, uint32_t samples);
  HRESULT InputEnded(int stream);

 private:
  HRESULT StartFile();
  // Completes the file once; later calls return the first result.
  HRESULT FinishFile();
  HRESULT Failed(HRESULT hr);

  CCritSec m_stateLock;
  CCritSec m_writeLock;
  std::vector<CAviMuxInputPin*> m_inputs;
  CAviMuxOutputPin* m_pOutput = nullptr;
  InterleavingMode m_mode = INTERLEAVE_CAPTURE;
  REFERENCE_TIME m_interleave = 10000000;
  REFERENCE_TIME m_preroll = 0;
  std::unique_ptr<mcmedia::AviWriter> m_writer;
  HRESULT m_streamFailure = S_OK;  // first failure of the stream below
  std::vector<bool> m_ended;
  bool m_finished = false;
  HRESULT m_finishResult = S_OK;
  bool m_failureReported = false;
};
