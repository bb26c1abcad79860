// "Brix ColorSpace Converter": a transform filter between the uncompressed layouts NV12, YV12, IYUV,
// I420, YUY2, YUYV, RGB24 and RGB32, driven only by media-type negotiation.
#pragma once

#include <ColorSpace/ColorConverter.h>
#include <DirectShow/BaseClasses/CTransformFilter.h>

// {2F1B5572-5B76-4E67-BDA8-DFE0EFD6F481}
DEFINE_GUID(CLSID_BrixColorSpace, 0x2F1B5572, 0x5B76, 0x4E67, 0xBD, 0xA8, 0xDF, 0xE0, 0xEF, 0xD6, 0xF4, 0x81);

class CBrixColorSpace : public CTransformFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  CBrixColorSpace(LPUNKNOWN pUnk, HRESULT* phr);

  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
  HRESULT BreakConnect(PIN_DIRECTION dir) override;
  HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;

  // The geometry the routines use now (for tests and diagnostics).
  ConversionGeometry Geometry();

 private:
  HRESULT ChooseRoutine(const CMediaType& input, const CMediaType& output);
  HRESULT RenegotiateOutput();

  CCritSec m_conversionLock;
  ColorConverter m_converter;
};
