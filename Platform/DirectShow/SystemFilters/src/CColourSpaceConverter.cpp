/*
 * Changes the pixel layout of uncompressed pictures without scaling them. GetMediaType offers
 * output layouts for the size of the connected input, CheckTransform holds both sides to that
 * size, and Transform converts each sample into m_picture before copying it to the output buffer.
 */
#include "CColourSpaceConverter.h"

#include <cstring>

#include "MediaFormats.h"

using mcmedia::PixelLayout;

namespace {
// GetMediaType offers the layouts in this order, RGB32 first.
const PixelLayout kOutputs[] = {PixelLayout::RGB32, PixelLayout::RGB24, PixelLayout::YUY2, PixelLayout::I420};
}

CUnknown* WINAPI CColourSpaceConverter::CreateInstance(LPUNKNOWN pUnk, HRESULT*) {
  return new CColourSpaceConverter(pUnk);
}

CColourSpaceConverter::CColourSpaceConverter(LPUNKNOWN pUnk)
    : CTransformFilter(L"Colour Space Converter", pUnk, CLSID_Colour) {}

HRESULT CColourSpaceConverter::CheckInputType(const CMediaType* mtIn) {
  PixelLayout layout;
  int width = 0, height = 0;
  return sysfilters::UncompressedVideoOfType(*mtIn, &layout, &width, &height, nullptr) ? S_OK
                                                                                       : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CColourSpaceConverter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  PixelLayout in, out;
  int wi = 0, hi = 0, wo = 0, ho = 0;
  if (!sysfilters::UncompressedVideoOfType(*mtIn, &in, &wi, &hi, nullptr)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (!sysfilters::UncompressedVideoOfType(*mtOut, &out, &wo, &ho, nullptr)) return VFW_E_TYPE_NOT_ACCEPTED;
  // The sizes must be equal because Transform hands the converter a single width and height.
  return wi == wo && hi == ho ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CColourSpaceConverter::GetMediaType(int iPosition, CMediaType* pmt) {
  if (!m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  PixelLayout in;
  int width = 0, height = 0;
  REFERENCE_TIME frameTime = 0;
  if (!sysfilters::UncompressedVideoOfType(m_pInput->CurrentMediaType(), &in, &width, &height, &frameTime))
    return E_UNEXPECTED;
  // The OR has its low bit set if either side is odd: 320 by 241 is not even. YUY2 and I420 share
  // chroma between neighbouring pixels, so such pictures are offered in RGB only.
  const bool even = ((width | height) & 1) == 0;
  int n = 0;
  for (PixelLayout layout : kOutputs) {
    if (!even && layout != PixelLayout::RGB32 && layout != PixelLayout::RGB24) continue;
    // n counts only the layouts offered, so positions have no gaps; for an odd size, position 2 is
    // already past the end.
    if (n++ == iPosition) {
      sysfilters::MakeVideoType(pmt, layout, width, height, frameTime);
      return S_OK;
    }
  }
  return VFW_S_NO_MORE_ITEMS;
}

HRESULT CColourSpaceConverter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  ALLOCATOR_PROPERTIES want = *pProps, actual{};
  want.cbBuffer = static_cast<long>(m_pOutput->CurrentMediaType().GetSampleSize());
  if (want.cBuffers < 2) want.cBuffers = 2;
  if (want.cbAlign < 1) want.cbAlign = 1;
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant less than was asked, so the granted size is checked.
  return actual.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CColourSpaceConverter::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  PixelLayout in, out;
  int width = 0, height = 0;
  // The second call overwrites width and height with those of the output, which CheckTransform
  // made equal.
  if (!sysfilters::UncompressedVideoOfType(m_pInput->CurrentMediaType(), &in, &width, &height, nullptr) ||
      !sysfilters::UncompressedVideoOfType(m_pOutput->CurrentMediaType(), &out, &width, &height, nullptr))
    return E_UNEXPECTED;
  BYTE* src = nullptr;
  BYTE* dst = nullptr;
  HRESULT hr = pIn->GetPointer(&src);
  if (SUCCEEDED(hr)) hr = pOut->GetPointer(&dst);
  if (FAILED(hr)) return hr;
  const size_t inSize = mcmedia::PixelLayoutImageSize(in, width, height);
  // A short sample is refused so that the converter does not read past its data; surplus bytes are
  // ignored.
  if (static_cast<size_t>(pIn->GetActualDataLength()) < inSize) return VFW_E_BUFFER_UNDERFLOW;
  mcmedia::MediaStatus st = m_converter.Convert(in, src, inSize, out, width, height, m_picture);
  if (!st) return sysfilters::HresultOfStatus(st);
  // The buffer's capacity is checked before the copy, which has no bound of its own.
  if (m_picture.size() > static_cast<size_t>(pOut->GetSize())) return VFW_E_BUFFER_OVERFLOW;
  std::memcpy(dst, m_picture.data(), m_picture.size());
  pOut->SetActualDataLength(static_cast<long>(m_picture.size()));
  return S_OK;
}
