// An encoder filter: its input pin hands every format and sample to an encoder object.
#pragma once

#include "CBaseTransformFilter.h"
#include "CEncoderBase.h"

class CBaseEncoderFilter;

class CBaseEncoderPin : public CMixerInputPin, public IEncoderActive {
 public:
  // The pin owns the encoder when ownsEncoder is set.
  CBaseEncoderPin(CBaseEncoderFilter* filter, HRESULT* phr, LPCWSTR name, int id, CEncoderBase* encoder,
                  BOOL ownsEncoder);
  ~CBaseEncoderPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP IsActive(BOOL* active) override;

  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  HRESULT GetPages(CLSID** pages, ULONG* count) override;

  CEncoderBase* Encoder() const { return m_encoder; }

 private:
  CEncoderBase* m_encoder;
  BOOL m_ownsEncoder;
};

class CBaseEncoderFilter : public CBaseTransformFilter {
 public:
  CBaseEncoderFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr)
      : CBaseTransformFilter(name, outer, clsid, phr) {}

  // Makes the encoder object the input pin will own (one reference).
  virtual CEncoderBase* CreateEncoder() = 0;

  CMixerInputPin* CreateInputPin(LPCWSTR name, int id, HRESULT* phr) override;
  HRESULT GetOutputMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
  HRESULT Transform(IMediaSample*, IMediaSample*) override { return S_OK; }
};
