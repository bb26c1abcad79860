// A free-standing media sample that owns its buffer, with one pointer-sized parameter (ISampleParam).
// A new sample has count 0: the creator takes its first reference.
#pragma once

#include <DirectShow/DShow.h>

// {BA70964B-C700-4F3D-A6FF-B26755117A92}
MC_INTERFACE_IID(ISampleParam, 0xBA70964B, 0xC700, 0x4F3D, 0xA6, 0xFF, 0xB2, 0x67, 0x55, 0x11, 0x7A, 0x92);
// Derives from IMediaSample, so one pointer serves both as the sample and for its parameter.
struct ISampleParam : public IMediaSample {
  STDMETHOD_(LONG_PTR, GetParam)() = 0;
  STDMETHOD(SetParam)(LONG_PTR value) = 0;
};

class CBufferedMediaSample : public ISampleParam {
 public:
  CBufferedMediaSample(LONG size, LONG_PTR param);
  CBufferedMediaSample(IMediaSample* source, LONG_PTR param);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
  STDMETHODIMP_(LONG) GetSize() override;
  STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  // The yes-or-no methods of IMediaSample answer S_OK or S_FALSE. Both are success codes, so
  // compare with S_OK and don't use SUCCEEDED.
  STDMETHODIMP IsSyncPoint() override;
  STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
  STDMETHODIMP IsPreroll() override;
  STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
  // The bytes in use, as opposed to GetSize, which gives the capacity of the buffer.
  STDMETHODIMP_(LONG) GetActualDataLength() override;
  STDMETHODIMP SetActualDataLength(LONG length) override;
  // The class has no field for a media type, and CopyFrom doesn't list one among the things it
  // copies.
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
  STDMETHODIMP IsDiscontinuity() override;
  STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
  // Media times are stream positions in units the filters agree on, kept apart from the 100 ns
  // presentation times of GetTime.
  STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
  STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

  STDMETHODIMP_(LONG_PTR) GetParam() override;
  STDMETHODIMP SetParam(LONG_PTR value) override;

  // Copies buffer, length, flags, times and the parameter of another sample.
  HRESULT CopyFrom(IMediaSample* source);

 protected:
  // Not public, so a sample can't live on the stack or be deleted by its users; they end it
  // through Release.
  virtual ~CBufferedMediaSample();

 private:
  void Clear();
  void Allocate(LONG size);

  BYTE* m_buffer;
  LONG_PTR m_param;
  volatile LONG m_refCount;
  REFERENCE_TIME m_start, m_stop;
  LONGLONG m_mediaStart, m_mediaStop;
  BOOL m_discontinuity, m_preroll, m_syncPoint;
  LONG m_size;
  LONG m_length;
};
