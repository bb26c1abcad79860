/*
 * Compresses uncompressed pictures with an mcmedia::VideoEncoder. SettingsOf is the centre: it
 * turns an input type and the user's settings into encoder settings for the type checks, the
 * connection and the start of streaming. On connection a temporary encoder is opened to learn the
 * output type; StartStreaming opens the one that does the work, Receive feeds it, and EndOfStream
 * empties it. Quality and key-frame rate are kept under m_settingsLock and reach an encoder only
 * when it is opened. Derived classes adjust the result through Configure and MakeOutputType.
 */
#include "CVideoCompressor.h"

#include <SystemFilters/SystemFilterIds.h>

#include "MediaFormats.h"
#include "OutputDelivery.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cmath>
#include <cwchar>

using mcmedia::PixelLayout;

namespace {
// The encoders' defaults: quantiser 4 and a key frame every 12 frames.
constexpr int kDefaultQuantiser = 4;
constexpr LONG kDefaultKeyFrameRate = 12;
// The longest key-frame interval the encoders take.
constexpr LONG kMaxKeyFrameRate = 600;

// Quality 0.0 .. 1.0 as a quantiser 31 .. 2.
int QuantiserOf(double quality) { return 31 - static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 29)); }
// Inverse of QuantiserOf: quantiser 4 gives 27/29, about 0.93, which maps back to 31 - 27 = 4.
double QualityOf(int quantiser) { return (31 - quantiser) / 29.0; }

// Sizes are in bytes with the terminator, so "1.0" needs 8. A null buffer only asks for the size,
// a null count skips the text, and a buffer that is too small fails with nothing written.
HRESULT CopyText(const wchar_t* text, LPWSTR buffer, int* bytes) {
  if (!bytes) return S_OK;
  const int needed = static_cast<int>((std::wcslen(text) + 1) * sizeof(WCHAR));
  if (buffer) {
    if (*bytes < needed) return E_INVALIDARG;
    std::wmemcpy(buffer, text, needed / sizeof(WCHAR));
  }
  *bytes = needed;
  return S_OK;
}
}  // namespace

CUnknown* WINAPI CVideoCompressor::CreateMjpeg(LPUNKNOWN pUnk, HRESULT*) {
  return new CVideoCompressor(L"Motion JPEG Compressor", pUnk, CLSID_McMjpegCompressor, mcmedia::VideoCodec::MotionJpeg);
}

CUnknown* WINAPI CVideoCompressor::CreateMpeg4(LPUNKNOWN pUnk, HRESULT*) {
  return new CVideoCompressor(L"MPEG-4 Part 2 Compressor", pUnk, CLSID_McMpeg4Compressor,
                              mcmedia::VideoCodec::Mpeg4Part2);
}

CVideoCompressor::CVideoCompressor(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, mcmedia::VideoCodec codec)
    : CTransformFilter(pName, pUnk, clsid), m_codec(codec) {}

STDMETHODIMP CVideoCompressor::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IAMVideoCompression) return GetInterface(static_cast<IAMVideoCompression*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CVideoCompressor::put_KeyFrameRate(LONG KeyFrameRate) {
  // Each Motion JPEG picture stands alone, so there is no key-frame interval to set.
  if (m_codec == mcmedia::VideoCodec::MotionJpeg) return E_NOTIMPL;
  CAutoLock lock(&m_settingsLock);
  // Any negative value is kept as -1, the default. Zero is kept as it is; SettingsOf turns it into
  // the longest interval.
  m_keyFrameRate = KeyFrameRate < 0 ? -1 : KeyFrameRate;
  return S_OK;
}

STDMETHODIMP CVideoCompressor::get_KeyFrameRate(LONG* pKeyFrameRate) {
  if (!pKeyFrameRate) return E_POINTER;
  if (m_codec == mcmedia::VideoCodec::MotionJpeg) return E_NOTIMPL;
  CAutoLock lock(&m_settingsLock);
  *pKeyFrameRate = m_keyFrameRate;
  return S_OK;
}

STDMETHODIMP CVideoCompressor::put_Quality(double Quality) {
  // NaN compares false with everything and would pass both range tests, so it needs a test of its
  // own. Negative values are let through and stored as -1, the default.
  if (Quality > 1.0 || std::isnan(Quality)) return E_INVALIDARG;
  CAutoLock lock(&m_settingsLock);
  m_quality = Quality < 0 ? -1 : Quality;
  return S_OK;
}

STDMETHODIMP CVideoCompressor::get_Quality(double* pQuality) {
  if (!pQuality) return E_POINTER;
  CAutoLock lock(&m_settingsLock);
  *pQuality = m_quality;
  return S_OK;
}

STDMETHODIMP CVideoCompressor::GetInfo(LPWSTR pszVersion, int* pcbVersion, LPWSTR pszDescription, int* pcbDescription,
                                       LONG* pDefaultKeyFrameRate, LONG* pDefaultPFramesPerKey,
                                       double* pDefaultQuality, LONG* pCapabilities) {
  const bool jpeg = m_codec == mcmedia::VideoCodec::MotionJpeg;
  HRESULT hr = CopyText(L"1.0", pszVersion, pcbVersion);
  if (SUCCEEDED(hr)) hr = CopyText(jpeg ? L"Motion JPEG Compressor" : L"MPEG-4 Part 2 Compressor", pszDescription,
                                   pcbDescription);
  if (FAILED(hr)) return hr;
  if (pDefaultKeyFrameRate) *pDefaultKeyFrameRate = jpeg ? 1 : kDefaultKeyFrameRate;
  if (pDefaultPFramesPerKey) *pDefaultPFramesPerKey = 0;
  if (pDefaultQuality) *pDefaultQuality = QualityOf(kDefaultQuantiser);
  // Matches put_KeyFrameRate and get_KeyFrameRate, which Motion JPEG does not implement.
  if (pCapabilities) *pCapabilities = CompressionCaps_CanQuality | (jpeg ? 0 : CompressionCaps_CanKeyFrame);
  return S_OK;
}

STDMETHODIMP CVideoCompressor::GetPages(CAUUID* pPages) {
  if (!pPages) return E_POINTER;
  // The caller frees the array with CoTaskMemFree. If the allocation fails, the count is set to 0
  // to go with the null pointer.
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pPages->pElems) {
    pPages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pPages->cElems = 1;
  pPages->pElems[0] = CLSID_McVideoCompressorPage;
  return S_OK;
}

bool CVideoCompressor::SettingsOf(const CMediaType& input, mcmedia::VideoEncoderSettings* settings,
                                  REFERENCE_TIME* frameTime) {
  PixelLayout layout;
  int width = 0, height = 0;
  REFERENCE_TIME avg = 0;
  if (!sysfilters::UncompressedVideoOfType(input, &layout, &width, &height, &avg)) return false;
  // The encoders take even sizes.
  if ((width | height) & 1) return false;
  settings->codec = m_codec;
  settings->width = width;
  settings->height = height;
  settings->input = layout;
  sysfilters::RateOfFrameTime(avg, &settings->rateNum, &settings->rateDen);
  // MPEG-4 Part 2 counts time in at most 16 bits: 333333 (30 fps as DirectShow rounds it) becomes 30/1.
  if (settings->rateNum > 65535 || settings->rateDen > 65535) {
    // av_reduce finds the nearest fraction whose terms both fit the limit. The test on den keeps a
    // zero denominator away from the encoder.
    int num = 0, den = 0;
    av_reduce(&num, &den, settings->rateNum, settings->rateDen, 65535);
    settings->rateNum = num;
    settings->rateDen = den > 0 ? den : 1;
  }
  // Without a frame time in the type, 400000 units of 100 ns are assumed: 40 ms, or 25 fps.
  if (frameTime) *frameTime = avg > 0 ? avg : 400000;
  CAutoLock lock(&m_settingsLock);
  // The encoder takes a quantiser, where lower is better: an unset quality gives 4, 1.0 gives 2,
  // and 0.5 gives 31 - 15 = 16.
  settings->quality = m_quality < 0 ? kDefaultQuantiser : QuantiserOf(m_quality);
  // Examples: -1 gives 12, 0 gives 600, 30 stays 30, and 1000 is cut to 600.
  const LONG interval = m_keyFrameRate < 0    ? kDefaultKeyFrameRate
                        : m_keyFrameRate == 0 ? kMaxKeyFrameRate
                                              : std::min(m_keyFrameRate, kMaxKeyFrameRate);
  settings->keyInterval = static_cast<int>(interval);
  // Called last so that a derived class can override anything set above; m_settingsLock is held
  // during the call.
  Configure(settings);
  return true;
}

HRESULT CVideoCompressor::CheckInputType(const CMediaType* mtIn) {
  mcmedia::VideoEncoderSettings settings;
  // No encoder is opened here, so SetMediaType can still refuse a type that passes this check.
  return SettingsOf(*mtIn, &settings, nullptr) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CVideoCompressor::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
  // m_outputType follows from the input alone, so setting the output type changes nothing.
  if (direction != PINDIR_INPUT) return S_OK;
  // The output format carries the codec data, known once an encoder is open.
  mcmedia::VideoEncoderSettings settings;
  REFERENCE_TIME frameTime = 0;
  if (!SettingsOf(*pmt, &settings, &frameTime)) return VFW_E_TYPE_NOT_ACCEPTED;
  // This encoder lives only for this call. It has to be open when MakeOutputType asks for its
  // format, and a failure to open fails the connection.
  mcmedia::VideoEncoder probe;
  mcmedia::MediaStatus st = probe.Open(settings);
  if (!st) return sysfilters::HresultOfStatus(st);
  MakeOutputType(settings, probe, frameTime);
  return S_OK;
}

void CVideoCompressor::MakeOutputType(const mcmedia::VideoEncoderSettings& settings, const mcmedia::VideoEncoder& probe,
                                      REFERENCE_TIME frameTime) {
  mcmedia::BitmapInfo info = probe.OutputFormat();
  // Some size is needed for the type, so four bytes per pixel are taken when the encoder gives
  // none: 640x480 becomes 1228800.
  if (info.sizeImage == 0) info.sizeImage = static_cast<uint32_t>(settings.width) * settings.height * 4;
  sysfilters::MakeCompressedVideoType(&m_outputType, info, frameTime);
}

HRESULT CVideoCompressor::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  // Only the major type, subtype and picture size are compared, so a differing frame rate or codec
  // data does not cause a refusal.
  if (!IsEqualGUID(mtOut->majortype, MEDIATYPE_Video) || !IsEqualGUID(mtOut->subtype, m_outputType.subtype))
    return VFW_E_TYPE_NOT_ACCEPTED;
  int width = 0, height = 0;
  if (!sysfilters::PictureSizeOfType(*mtOut, &width, &height)) return VFW_E_TYPE_NOT_ACCEPTED;
  mcmedia::VideoEncoderSettings settings;
  if (!SettingsOf(*mtIn, &settings, nullptr)) return VFW_E_TYPE_NOT_ACCEPTED;
  // The sign of the height only tells the row order, so either sign is accepted.
  return width == settings.width && (height == settings.height || height == -settings.height)
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CVideoCompressor::GetMediaType(int iPosition, CMediaType* pmt) {
  // The output type is worked out from the input type, so there is nothing to offer before the
  // input is connected.
  if (!m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  *pmt = m_outputType;
  return S_OK;
}

HRESULT CVideoCompressor::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  int width = 0, height = 0;
  if (!sysfilters::PictureSizeOfType(m_outputType, &width, &height)) return E_UNEXPECTED;
  // The buffer size replaces whatever the peer asked for, while the count is only raised. For
  // 640x480 it is 1228800 + 65536 = 1294336 bytes, and an allocator that grants less is refused
  // below.
  ALLOCATOR_PROPERTIES want = *pProps, actual{};
  // A compressed frame stays below the raw picture plus some headroom.
  want.cbBuffer = static_cast<long>(width) * (height < 0 ? -height : height) * 4 + 65536;
  if (want.cBuffers < 2) want.cBuffers = 2;
  if (want.cbAlign < 1) want.cbAlign = 1;
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CVideoCompressor::StartStreaming() {
  mcmedia::VideoEncoderSettings settings;
  // Built afresh from the connected type, so quality and key-frame settings changed since the
  // connection take effect now. This also sets m_frameTime, which Receive and DeliverPackets use
  // for missing times.
  if (!SettingsOf(m_pInput->CurrentMediaType(), &settings, &m_frameTime)) return E_UNEXPECTED;
  m_nextStart = 0;
  m_packets.clear();
  return sysfilters::HresultOfStatus(m_encoder.Open(settings));
}

HRESULT CVideoCompressor::StopStreaming() {
  // Packets the encoder still holds are dropped here; EndOfStream is the path that delivers them.
  m_encoder.Close();
  m_packets.clear();
  return S_OK;
}

HRESULT CVideoCompressor::DeliverPackets() {
  HRESULT hr = S_OK;
  for (const mcmedia::EncodedPacket& p : m_packets) {
    // Any result but S_OK ends the delivery, S_FALSE included, because downstream then wants no
    // more. The packets left over are discarded by the clear below.
    if (hr != S_OK) break;
    // A packet without a usable stop time lasts one frame: start 800000 with a frame time of
    // 400000 stops at 1200000.
    const REFERENCE_TIME stop = p.stop > p.start ? p.stop : p.start + m_frameTime;
    hr = sysfilters::DeliverBytes(m_pOutput, p.data.data(), p.data.size(), p.start, stop, p.keyFrame, false);
  }
  m_packets.clear();
  return hr;
}

HRESULT CVideoCompressor::Receive(IMediaSample* pSample) {
  // Replaces the base class's Receive and its one sample out for each one in: the encoder fills a
  // list, and DeliverPackets sends whatever is in it.
  if (!m_encoder.IsOpen()) return VFW_E_WRONG_STATE;
  BYTE* data = nullptr;
  HRESULT hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME start = 0, stop = 0;
  // A sample without times follows on from the one before: after a start of 400000 with a frame
  // time of 400000 it gets 800000. The first one of a run gets 0.
  if (pSample->GetTime(&start, &stop) != S_OK) start = m_nextStart;
  m_nextStart = start + m_frameTime;
  mcmedia::MediaStatus st =
      m_encoder.Encode(data, static_cast<size_t>(pSample->GetActualDataLength()), start, m_packets);
  if (!st) return sysfilters::HresultOfStatus(st);
  return DeliverPackets();
}

HRESULT CVideoCompressor::EndOfStream() {
  {
    // The lock the input pin holds while it delivers samples, so the encoder is not flushed in the
    // middle of an Encode.
    CAutoLock lock(&m_csReceive);
    // The pictures still inside the encoder must go out before the base class passes the end of
    // stream on. If the flush fails, the end is still sent, so downstream is not left waiting.
    if (m_encoder.IsOpen() && m_encoder.Flush(m_packets)) DeliverPackets();
    m_packets.clear();
  }
  return CTransformFilter::EndOfStream();
}
