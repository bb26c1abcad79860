/*
 * Checks and offers the uncompressed formats of one profile stream and hands samples on to the
 * writer filter. While connecting, GetMediaType proposes formats built from the profile's stream
 * and CheckMediaType decides on whatever the other side brings. While streaming, Receive and
 * EndOfStream pass samples and the end to CWMAsfWriter under m_index, the stream index it sets
 * before the pin becomes active. m_ended closes the pin to samples after the end until the next
 * Active.
 */
#include "CWMAsfWriterInputPin.h"

#include "CWMAsfWriter.h"

namespace {

// A compression of 0 marks the RGB layouts, whose rows GetMediaType pads to four bytes; the others
// are sized from their bits per pixel alone.
struct Layout {
  const GUID* subtype;
  WORD bits;
  DWORD compression;
};
// Offered in this order; each is taken.
const Layout kLayouts[] = {
    {&MEDIASUBTYPE_YUY2, 16, 0x32595559},
    {&MEDIASUBTYPE_I420, 12, 0x30323449},
    {&MEDIASUBTYPE_RGB32, 32, 0},
    {&MEDIASUBTYPE_RGB24, 24, 0},
};

// Wider than kLayouts: UYVY, IYUV, YV12, NV12 and ARGB32 are taken when upstream proposes them,
// but not offered.
bool TakenVideo(const GUID& subtype) {
  for (const GUID* g : {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_UYVY, &MEDIASUBTYPE_I420, &MEDIASUBTYPE_IYUV,
                        &MEDIASUBTYPE_YV12, &MEDIASUBTYPE_NV12, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_ARGB32,
                        &MEDIASUBTYPE_RGB24})
    if (IsEqualGUID(subtype, *g)) return true;
  return false;
}

}  // namespace

CWMAsfWriterInputPin::CWMAsfWriterInputPin(CWMAsfWriter* pWriter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                                           const wmrt::StreamSettings& stream)
    : CBaseInputPin(L"WM ASF Writer input", pWriter, pLock, phr, pName), m_pWriter(pWriter), m_stream(stream) {}

// The picture size and sound rate need not match the profile, as the file writer scales and
// resamples; only the kind of data and its limits are checked.
HRESULT CWMAsfWriterInputPin::CheckMediaType(const CMediaType* pmt) {
  if (m_stream.IsVideo()) {
    const BITMAPINFOHEADER* bitmap = wmrt::BitmapOf(*pmt);
    if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Video) || !bitmap || !TakenVideo(pmt->subtype))
      return VFW_E_TYPE_NOT_ACCEPTED;
    // RGB may have a negative height, which means top-down rows, so the limits apply to its
    // absolute value.
    const LONG height = bitmap->biHeight < 0 ? -bitmap->biHeight : bitmap->biHeight;
    const bool yuv = !IsEqualGUID(pmt->subtype, MEDIASUBTYPE_RGB32) && !IsEqualGUID(pmt->subtype, MEDIASUBTYPE_ARGB32) &&
                     !IsEqualGUID(pmt->subtype, MEDIASUBTYPE_RGB24);
    // YUV pictures are always top-down; their chroma needs even sizes.
    if (bitmap->biWidth <= 0 || height == 0 || height > 16384 || bitmap->biWidth > 16384) return VFW_E_TYPE_NOT_ACCEPTED;
    // For example, 640 by -480 passes as RGB32 and fails as YUY2, and 321 by 240 fails for each
    // YUV subtype.
    if (yuv && (bitmap->biHeight < 0 || bitmap->biWidth % 2 || height % 2)) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  const WAVEFORMATEX* wave = wmrt::WaveOf(*pmt);
  // The tag must be plain PCM, so sound described with WAVE_FORMAT_EXTENSIBLE is refused even when
  // it holds PCM.
  if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) || !wave || wave->wFormatTag != WAVE_FORMAT_PCM ||
      (wave->wBitsPerSample != 8 && wave->wBitsPerSample != 16) || wave->nChannels < 1 || wave->nChannels > 8 ||
      wave->nSamplesPerSec == 0)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CWMAsfWriterInputPin::GetMediaType(int iPosition, CMediaType* pmt) {
  if (iPosition < 0) return E_INVALIDARG;
  if (m_stream.IsVideo()) {
    // VFW_S_NO_MORE_ITEMS is a success code that ends the enumeration; callers have to compare
    // with S_OK.
    if (iPosition >= static_cast<int>(sizeof(kLayouts) / sizeof(kLayouts[0]))) return VFW_S_NO_MORE_ITEMS;
    const BITMAPINFOHEADER* wanted = wmrt::BitmapOf(m_stream.mediaType);
    const Layout& layout = kLayouts[iPosition];
    const LONG width = wanted->biWidth, height = wanted->biHeight < 0 ? -wanted->biHeight : wanted->biHeight;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!info) return E_OUTOFMEMORY;
    info->rcSource = RECT{0, 0, width, height};
    info->rcTarget = info->rcSource;
    info->AvgTimePerFrame = wmrt::FrameTimeOf(m_stream.mediaType);
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = layout.bits;
    info->bmiHeader.biCompression = layout.compression;
    // RGB rows are rounded up to a multiple of four bytes: 322 pixels at 24 bits take 966 bytes,
    // so the stride is 968. YUV leaves the stride at 0, and 320 by 240 in I420 comes to 115200
    // bytes.
    const DWORD stride = layout.compression ? 0 : ((width * layout.bits / 8 + 3) & ~3);
    info->bmiHeader.biSizeImage = stride ? stride * height : static_cast<DWORD>(width * height * layout.bits / 8);
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetSubtype(layout.subtype);
    pmt->SetFormatType(&FORMAT_VideoInfo);
    pmt->SetTemporalCompression(FALSE);
    pmt->SetSampleSize(info->bmiHeader.biSizeImage);
    return S_OK;
  }
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  const WAVEFORMATEX* wanted = wmrt::WaveOf(m_stream.mediaType);
  auto* wave = reinterpret_cast<WAVEFORMATEX*>(pmt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!wave) return E_OUTOFMEMORY;
  wave->wFormatTag = WAVE_FORMAT_PCM;
  wave->nChannels = wanted->nChannels;
  wave->nSamplesPerSec = wanted->nSamplesPerSec;
  // Sound is offered as 16 bits whatever the profile's format says: 44.1 kHz stereo gives blocks
  // of 4 bytes and 176400 bytes per second.
  wave->wBitsPerSample = 16;
  wave->nBlockAlign = static_cast<WORD>(wave->nChannels * 2);
  wave->nAvgBytesPerSec = wave->nSamplesPerSec * wave->nBlockAlign;
  pmt->SetType(&MEDIATYPE_Audio);
  pmt->SetSubtype(&MEDIASUBTYPE_PCM);
  pmt->SetFormatType(&FORMAT_WaveFormatEx);
  pmt->SetSampleSize(wave->nBlockAlign);
  return S_OK;
}

HRESULT CWMAsfWriterInputPin::Active() {
  // Without this a graph that is run again would have its samples rejected because of the last
  // run's end.
  m_ended = false;
  return CBaseInputPin::Active();
}

STDMETHODIMP CWMAsfWriterInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // The test is against S_OK and not FAILED, because S_FALSE means the pin is flushing and the
  // sample must not be written.
  if (hr != S_OK) return hr;
  if (m_ended) return VFW_E_SAMPLE_REJECTED_EOS;
  hr = m_pWriter->Deliver(m_index, pSample);
  // Makes the base class refuse further samples, so a failed write is not followed by more of them
  // in this run.
  if (FAILED(hr)) m_bRunTimeError = true;
  return hr;
}

STDMETHODIMP CWMAsfWriterInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  // Set before the writer is told, since ending the stream drains its encoder and no sample may
  // follow.
  m_ended = true;
  return m_pWriter->InputEnded(m_index);
}
