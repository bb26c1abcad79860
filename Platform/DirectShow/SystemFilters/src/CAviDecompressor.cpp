/*
 * Decodes compressed video into uncompressed pictures of the same size; one class serves as two
 * filters that differ in name and CLSID. While connecting, the input format fixes the size and
 * frame time, and GetMediaType offers the output layouts. StartStreaming opens the decoder for the
 * layout agreed on, Receive decodes into m_frames, and DeliverFrames sends them on and empties the
 * list. A decoder can hold frames back, so EndOfStream drains them and EndFlush throws them away.
 */
#include "CAviDecompressor.h"

#include <SystemFilters/SystemFilterIds.h>

#include "MediaFormats.h"
#include "OutputDelivery.h"

using mcmedia::PixelLayout;

namespace {
// Listed in the order in which GetMediaType offers them downstream.
const PixelLayout kOutputs[] = {PixelLayout::RGB32, PixelLayout::RGB24, PixelLayout::YUY2, PixelLayout::I420};
}

CUnknown* WINAPI CAviDecompressor::CreateInstance(LPUNKNOWN pUnk, HRESULT*) { return new CAviDecompressor(pUnk); }

CAviDecompressor::CAviDecompressor(LPUNKNOWN pUnk) : CTransformFilter(L"AVI Decompressor", pUnk, CLSID_AVIDec) {}

CAviDecompressor::CAviDecompressor(LPCWSTR name, LPUNKNOWN pUnk, REFCLSID clsid) : CTransformFilter(name, pUnk, clsid) {}

CUnknown* WINAPI CAviDecompressor::CreateVideoDecoder(LPUNKNOWN pUnk, HRESULT*) {
  return new CAviDecompressor(L"Video Decoder", pUnk, CLSID_McVideoDecoder);
}

HRESULT CAviDecompressor::CheckInputType(const CMediaType* mtIn) {
  mcmedia::BitmapInfo info;
  if (!sysfilters::BitmapInfoOfType(*mtIn, &info, nullptr)) return VFW_E_TYPE_NOT_ACCEPTED;
  PixelLayout layout;
  // Input that is already uncompressed is refused, whether the header says so with compression 0
  // or the subtype names a plain pixel layout.
  if (info.compression == 0 || sysfilters::LayoutOfSubtype(mtIn->subtype, &layout)) return VFW_E_TYPE_NOT_ACCEPTED;
  return mcmedia::VideoDecoder::CanDecode(info.compression) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAviDecompressor::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  mcmedia::BitmapInfo info;
  if (!sysfilters::BitmapInfoOfType(*mtIn, &info, nullptr)) return VFW_E_TYPE_NOT_ACCEPTED;
  PixelLayout layout;
  int width = 0, height = 0;
  if (!sysfilters::UncompressedVideoOfType(*mtOut, &layout, &width, &height, nullptr)) return VFW_E_TYPE_NOT_ACCEPTED;
  // A negative height marks a top-down picture; only its size matters for the comparison.
  const int inHeight = info.height < 0 ? -info.height : info.height;
  return width == info.width && height == inHeight ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAviDecompressor::GetMediaType(int iPosition, CMediaType* pmt) {
  if (!m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  mcmedia::BitmapInfo info;
  REFERENCE_TIME frameTime = 0;
  if (!sysfilters::BitmapInfoOfType(m_pInput->CurrentMediaType(), &info, &frameTime)) return E_UNEXPECTED;
  const int height = info.height < 0 ? -info.height : info.height;
  // YUY2 shares colour between two pixels in a row and I420 between blocks of 2 by 2, so odd sizes
  // are offered in RGB only.
  const bool even = ((info.width | height) & 1) == 0;
  int n = 0;
  for (PixelLayout layout : kOutputs) {
    if (!even && layout != PixelLayout::RGB32 && layout != PixelLayout::RGB24) continue;
    // n counts only the layouts that fit, so positions have no holes: 321 by 240 has RGB32 at 0,
    // RGB24 at 1 and nothing at 2.
    if (n++ == iPosition) {
      sysfilters::MakeVideoType(pmt, layout, info.width, height, frameTime);
      return S_OK;
    }
  }
  return VFW_S_NO_MORE_ITEMS;
}

HRESULT CAviDecompressor::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  ALLOCATOR_PROPERTIES want = *pProps, actual{};
  // Set outright, not just raised to a minimum: one buffer holds one picture of the agreed output
  // type.
  want.cbBuffer = static_cast<long>(m_pOutput->CurrentMediaType().GetSampleSize());
  if (want.cBuffers < 2) want.cBuffers = 2;
  if (want.cbAlign < 1) want.cbAlign = 1;
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CAviDecompressor::StartStreaming() {
  mcmedia::BitmapInfo info;
  if (!sysfilters::BitmapInfoOfType(m_pInput->CurrentMediaType(), &info, &m_frameTime)) return E_UNEXPECTED;
  PixelLayout layout = PixelLayout::RGB32;
  sysfilters::LayoutOfSubtype(m_pOutput->CurrentMediaType().subtype, &layout);
  m_discontinuity = true;
  return sysfilters::HresultOfStatus(m_decoder.Open(info, layout, m_frameTime));
}

HRESULT CAviDecompressor::StopStreaming() {
  m_decoder.Close();
  m_frames.clear();
  return S_OK;
}

HRESULT CAviDecompressor::DeliverFrames() {
  HRESULT hr = S_OK;
  for (const mcmedia::VideoFrame& f : m_frames) {
    if (hr != S_OK) break;
    // Each frame must end after it starts. With no usable stop, a start of 1000000 and a frame
    // time of 400000 give 1400000; with no frame time either, the frame lasts one unit.
    const REFERENCE_TIME stop = f.stop > f.start ? f.stop : f.start + (m_frameTime > 0 ? m_frameTime : 1);
    hr = sysfilters::DeliverBytes(m_pOutput, f.data.data(), f.data.size(), f.start, stop, true, m_discontinuity);
    // Only the first frame after a break carries the mark.
    m_discontinuity = false;
  }
  m_frames.clear();
  return hr;
}

HRESULT CAviDecompressor::Receive(IMediaSample* pSample) {
  BYTE* data = nullptr;
  HRESULT hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME start = 0, stop = 0;
  if (FAILED(pSample->GetTime(&start, &stop))) start = 0;
  // Kept in a member because this packet may yield no frame; the mark then waits for the next one
  // delivered.
  if (pSample->IsDiscontinuity() == S_OK) m_discontinuity = true;
  mcmedia::MediaStatus st =
      m_decoder.Decode(data, static_cast<size_t>(pSample->GetActualDataLength()), start, m_frames);
  // A frame that does not decode is dropped; the stream goes on.
  if (!st) {
    m_frames.clear();
    return S_OK;
  }
  return DeliverFrames();
}

HRESULT CAviDecompressor::EndOfStream() {
  // Frames still inside the decoder go out before the end of stream is passed on, or the last
  // pictures would be missing.
  if (m_decoder.IsOpen() && m_decoder.Flush(m_frames)) DeliverFrames();
  m_frames.clear();
  return CTransformFilter::EndOfStream();
}

HRESULT CAviDecompressor::EndFlush() {
  CAutoLock lock(&m_csReceive);
  std::vector<mcmedia::VideoFrame> dropped;
  // Draining into a local list empties the decoder, so pictures from before the flush don't turn
  // up after it.
  if (m_decoder.IsOpen()) m_decoder.Flush(dropped).ok();
  m_discontinuity = true;
  return CTransformFilter::EndFlush();
}
