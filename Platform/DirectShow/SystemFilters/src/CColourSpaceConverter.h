// Colour Space Converter: converts uncompressed pictures between RGB and YUV layouts.
#pragma once

#include <DirectShow/BaseClasses/CTransformFilter.h>
#include <Media/PictureConverter.h>

// The input must be connected before output types can be listed, since they take their size and
// frame time from it.
class CColourSpaceConverter : public CTransformFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  explicit CColourSpaceConverter(LPUNKNOWN pUnk);

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;

 private:
  mcmedia::PictureConverter m_converter;
  // Holds the converted picture until it is copied out; as a member, its storage can serve again
  // for the next frame.
  std::vector<uint8_t> m_picture;
};
