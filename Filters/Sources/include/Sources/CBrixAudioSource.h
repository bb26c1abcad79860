// The live PCM source: pulls each sample's bytes from the program's data provider and stamps the
// sample from its byte count.
#pragma once

#include <Framework/CBasePushSourceFilter.h>

#include "SourceInterfaces.h"

// Delivers PCM or other wave audio whose bytes come from an IDataProvider. The format is set
// through IBrixAudioSource before connecting; the pin callbacks then offer that one type, size the
// buffers and fill the samples. The provider has its own lock, since it can be exchanged while the
// stream runs.
class CBrixAudioSource : public CBasePushSourceFilter, public IBrixAudioSource {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CBrixAudioSource(LPUNKNOWN outer, HRESULT* phr);
  ~CBrixAudioSource() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP SetExternalSync(LONG on) override;
  STDMETHODIMP GetExternalSync(LONG* on) override;
  STDMETHODIMP SetFormat(const WAVEFORMATEX* format) override;
  STDMETHODIMP GetFormat(WAVEFORMATEX** format) override;
  STDMETHODIMP SetByteRate(LONG rate) override;
  STDMETHODIMP GetByteRate(LONG* rate) override;
  STDMETHODIMP SetChannels(LONG channels) override;
  STDMETHODIMP GetChannels(LONG* channels) override;
  STDMETHODIMP ResetFormat() override;
  STDMETHODIMP SetDataProvider(IDataProvider* provider) override;

  HRESULT CreatePins() override;
  HRESULT FillBuffer(CBaseSourcePin* pin, IMediaSample* sample) override;
  HRESULT DecideBufferSize(CBaseSourcePin* pin, IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT GetMediaType(CBaseSourcePin* pin, int position, CMediaType* type) override;
  HRESULT CheckMediaType(CBaseSourcePin* pin, const CMediaType* type) override;

 private:
  // While a pin is connected the format must stay as agreed with the other side, so the setters
  // refuse.
  BOOL IsFrozen() { return GetConnectedPinCount(nullptr) > 0; }
  // Brings back the default format if none could be allocated earlier.
  HRESULT EnsureFormat() { return m_format ? S_OK : ResetFormat(); }
  void Recompute();

  CCritSec m_providerLock;
  // Owned block from CoTaskMemAlloc, with any extra format bytes behind it.
  WAVEFORMATEX* m_format = nullptr;
  // Counted reference, guarded by m_providerLock.
  IDataProvider* m_provider = nullptr;
};
