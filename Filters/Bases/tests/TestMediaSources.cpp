/*
 * Generates a fixed number of video or audio samples from a set of options that the filter holds
 * and its single stream reads. The stream derives one sample size from those options and uses it
 * for the media type, the allocator request and the fill, so the three agree. Each sample is
 * filled with one repeated byte that identifies its place in the sequence.
 */
#include "TestMediaSources.h"

#include <algorithm>

namespace {
// {6F1E2C44-58F1-4C1B-9C55-2D3A4B5C6D7E}
DEFINE_GUID(CLSID_TestMediaSource, 0x6F1E2C44, 0x58F1, 0x4C1B, 0x9C, 0x55, 0x2D, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E);
}  // namespace

CTestMediaSource* CTestMediaSource::Create(const Options& options) {
  HRESULT hr = S_OK;
  auto* source = new CTestMediaSource(&hr, options);
  // A new filter starts with no references; this one belongs to the caller, who must release it.
  source->AddRef();
  return source;
}

CTestMediaSource::CTestMediaSource(HRESULT* phr, const Options& options)
    : CSource(TEXT("Test media source"), nullptr, CLSID_TestMediaSource, phr), m_options(options) {
  new CTestMediaStream(phr, this);  // the source keeps its pins
}

CTestMediaStream::CTestMediaStream(HRESULT* phr, CTestMediaSource* source)
    : CSourceStream(TEXT("Test media stream"), phr, source, L"Out"), m_source(source) {}

// Video of 32 by 24 takes 32 * 24 * 4 = 3072 bytes. Audio of 44100 Hz for 400000 units of 100 ns
// takes 44100 * 4 * 400000 / 10000000 = 7056 bytes; that product exceeds 32 bits before the
// division, hence LONGLONG.
LONG CTestMediaStream::SampleBytes() const {
  const auto& o = m_source->Settings();
  if (o.kind == CTestMediaSource::Kind::Video) return o.width * o.height * 4;
  return static_cast<LONG>(LONGLONG(o.sampleRate) * 4 * o.duration / 10000000);
}

HRESULT CTestMediaStream::GetMediaType(CMediaType* type) {
  const auto& o = m_source->Settings();
  if (o.kind == CTestMediaSource::Kind::Video) {
    VIDEOINFOHEADER vih{};
    vih.AvgTimePerFrame = o.duration;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = o.width;
    // A positive height declares the RGB rows as bottom-up.
    vih.bmiHeader.biHeight = o.height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 32;
    vih.bmiHeader.biSizeImage = static_cast<DWORD>(SampleBytes());
    type->SetType(&MEDIATYPE_Video);
    type->SetSubtype(&MEDIASUBTYPE_RGB32);
    type->SetFormatType(&FORMAT_VideoInfo);
    type->SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof(vih));
    type->SetSampleSize(static_cast<ULONG>(SampleBytes()));
  } else {
    WAVEFORMATEX wave{WAVE_FORMAT_PCM, 2, static_cast<DWORD>(o.sampleRate), static_cast<DWORD>(o.sampleRate) * 4,
                      4, 16, 0};
    type->SetType(&MEDIATYPE_Audio);
    type->SetSubtype(&MEDIASUBTYPE_PCM);
    type->SetFormatType(&FORMAT_WaveFormatEx);
    type->SetFormat(reinterpret_cast<BYTE*>(&wave), sizeof(wave));
    type->SetSampleSize(4);
  }
  return S_OK;
}

HRESULT CTestMediaStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  // Larger values already asked for by the other side are kept.
  request->cBuffers = std::max<long>(request->cBuffers, 4);
  request->cbBuffer = std::max<long>(request->cbBuffer, SampleBytes());
  request->cbAlign = std::max<long>(request->cbAlign, 1);
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(request, &actual);
}

HRESULT CTestMediaStream::OnThreadStartPlay() {
  // The stream object outlives its thread, so each new run has to start again at sample 0.
  m_next = 0;
  return S_OK;
}

HRESULT CTestMediaStream::FillBuffer(IMediaSample* sample) {
  const auto& o = m_source->Settings();
  // S_FALSE tells the base class loop to end the stream, after exactly count samples.
  if (m_next >= o.count) return S_FALSE;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const LONG bytes = (o.emptyFirst && m_next == 0) ? 0 : SampleBytes();
  // Sample 0 is filled with 1, sample 1 with 2; the byte wraps to 0 at sample 255.
  std::fill(data, data + bytes, static_cast<BYTE>(m_next + 1));
  sample->SetActualDataLength(bytes);
  if (o.stamp && (!o.stampFirstOnly || m_next == 0)) {
    // With a duration of 400000, sample 2 runs from 800000 to 1200000.
    REFERENCE_TIME start = m_next * o.duration, stop = start + o.duration;
    sample->SetTime(&start, &stop);
  } else {
    // Samples are reused from the allocator, so times of an earlier use must be cleared.
    sample->SetTime(nullptr, nullptr);
  }
  sample->SetSyncPoint(TRUE);
  ++m_next;
  return S_OK;
}

// Steps through the enumerator and releases every pin before the wanted one. The caller owns the
// reference on the returned pin; an index past the end or below zero gives null.
IPin* PinOf(IBaseFilter* filter, int index) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return nullptr;
  IPin* pin = nullptr;
  for (int i = 0; i <= index; ++i) {
    if (pin) pin->Release();
    pin = nullptr;
    if (pins->Next(1, &pin, nullptr) != S_OK) break;
  }
  pins->Release();
  return pin;
}
