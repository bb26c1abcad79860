// Audio renderer: plays 8- or 16-bit PCM through PulseAudio when a server answers, otherwise through a
// sink that consumes the sound at its playing pace; samples are handed over on the clock.
#pragma once

#include <DirectShow/BaseClasses/CBaseRenderer.h>
#include <Media/AudioPlayer.h>

#include <atomic>
#include <vector>

class CAudioRenderer : public CBaseRenderer, public IBasicAudio {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  CAudioRenderer(LPUNKNOWN pUnk, HRESULT* phr);
  ~CAudioRenderer() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DoRenderSample(IMediaSample* pSample) override;
  HRESULT OnStartStreaming() override;
  HRESULT OnStopStreaming() override;
  HRESULT BeginFlush() override;

  // Which output plays the sound while streaming (None when stopped).
  mcmedia::AudioOutputKind OutputKind();

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

  // IBasicAudio: volume in hundredths of a decibel (-10000 silent .. 0 full), balance -10000 .. 10000.
  STDMETHODIMP put_Volume(LONG lVolume) override;
  STDMETHODIMP get_Volume(LONG* plVolume) override;
  STDMETHODIMP put_Balance(LONG lBalance) override;
  STDMETHODIMP get_Balance(LONG* plBalance) override;

 private:
  CCritSec m_playerLock;
  mcmedia::AudioPlayer m_player;
  bool m_open = false;
  int m_rate = 0;
  int m_channels = 0;
  int m_bits = 16;
  std::atomic<LONG> m_volume{0};
  std::atomic<LONG> m_balance{0};
  std::vector<int16_t> m_scaled;
};
