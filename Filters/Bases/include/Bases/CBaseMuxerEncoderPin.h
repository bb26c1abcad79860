// A muxer input that runs every sample through an encoder object before it is queued or written.
#pragma once

#include "CBaseMuxerInputPin.h"
#include "CEncoderBase.h"

class CBaseMuxerEncoderPin : public CBaseMuxerInputPin, public IEncoderActive {
 public:
  // The pin releases the encoder with itself when ownsEncoder is set.
  CBaseMuxerEncoderPin(LPCTSTR objectName, CBaseMuxerFilter* filter, HRESULT* phr, LPCWSTR name, int id,
                       CEncoderBase* encoder, BOOL ownsEncoder);
  ~CBaseMuxerEncoderPin() override;

  DECLARE_IUNKNOWN
  // The encoder's interfaces first, then IEncoderActive, then the pin's.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP IsActive(BOOL* active) override;

  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  STDMETHODIMP EndFlush() override;
  HRESULT OnReceive(IMediaSample* sample) override;
  HRESULT GetPages(CLSID** pages, ULONG* count) override;

  // The type the encoder produces (free it with DeleteMediaType); null while unconnected.
  virtual AM_MEDIA_TYPE* GetEncoderType();

  CEncoderBase* Encoder() const { return m_encoder; }

 protected:
  // Encodes one sample into a new buffered sample (returned with one reference); null when
  // nothing came out.
  IMediaSample* EncodeToBuffer(IMediaSample* sample);
  // Passes an encoded sample on: into the queue in the interleaving modes, else written at once.
  // append: queue it whatever the queue's bound (the filter is stopping and writes the queue).
  void PassOn(IMediaSample* encoded, BOOL append = FALSE);

  CEncoderBase* m_encoder;
  BOOL m_ownsEncoder;
};
