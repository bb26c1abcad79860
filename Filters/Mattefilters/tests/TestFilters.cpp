/*
 * Feeds DirectShow graphs with a fixed list of timed samples and gives them a renderer for the far
 * end. The source creates its one stream while it is being constructed, and the stream reads the
 * picture or audio choice, the byte count and the sample list from the source through a back
 * pointer. Each run replays the list from its first entry, stamps every sample with the listed
 * times and ends the stream once the list is used up.
 */
#include "TestFilters.h"

#include <cstring>

namespace mftest {
namespace {

// {5B1F7C3A-2E4D-4A6B-9C8D-7E6F5A4B3C2D}
const GUID kTimedSourceClsid = {0x5B1F7C3A, 0x2E4D, 0x4A6B, {0x9C, 0x8D, 0x7E, 0x6F, 0x5A, 0x4B, 0x3C, 0x2D}};

class CTimedStream : public CSourceStream {
 public:
  CTimedStream(CTimedSource* source, HRESULT* phr) : CSourceStream(L"Timed", phr, source, L"Out"), m_source(source) {}

  HRESULT GetMediaType(CMediaType* mt) override {
    if (m_source->video) {
      auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
      std::memset(vih, 0, sizeof(*vih));
      // In units of 100 ns, so 40 ms a picture or 25 pictures a second.
      vih->AvgTimePerFrame = 400000;
      vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      vih->bmiHeader.biWidth = kPictureWidth;
      vih->bmiHeader.biHeight = kPictureHeight;
      vih->bmiHeader.biPlanes = 1;
      vih->bmiHeader.biBitCount = 32;
      vih->bmiHeader.biSizeImage = kPictureWidth * kPictureHeight * 4;
      mt->SetType(&MEDIATYPE_Video);
      mt->SetSubtype(&MEDIASUBTYPE_RGB32);
      mt->SetFormatType(&FORMAT_VideoInfo);
      mt->SetSampleSize(vih->bmiHeader.biSizeImage);
    } else {
      auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
      *wf = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
      mt->SetType(&MEDIATYPE_Audio);
      mt->SetSubtype(&MEDIASUBTYPE_PCM);
      mt->SetFormatType(&FORMAT_WaveFormatEx);
      mt->SetSampleSize(4);
    }
    return S_OK;
  }
  HRESULT CheckMediaType(const CMediaType* mt) override {
    CMediaType mine;
    GetMediaType(&mine);
    // Only the major type and subtype are compared; a proposal with another picture size or sample
    // rate in its format block still passes.
    return mt->majortype == mine.majortype && mt->subtype == mine.subtype ? S_OK : E_FAIL;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    // The downstream request is only ever raised: a larger count or size asked for by the other
    // pin stays as it is.
    request->cBuffers = std::max<LONG>(request->cBuffers, 2);
    request->cbBuffer = std::max<LONG>(request->cbBuffer, m_source->video ? kPictureWidth * kPictureHeight * 4
                                                                          : m_source->bytes);
    if (request->cbAlign <= 0) request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
  }
  // Every run starts from the first sample.
  HRESULT OnThreadCreate() override {
    m_next = 0;
    return S_OK;
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    // S_FALSE makes the base class announce the end of the stream, so an empty list ends at once
    // without a sample.
    if (m_next >= m_source->samples.size()) return S_FALSE;
    const TimedSample& s = m_source->samples[m_next++];
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = m_source->video ? kPictureWidth * kPictureHeight * 4 : m_source->bytes;
    // Audio repeats a ramp of 200 bytes and wraps at 256: with a fill of 100, byte 199 is 299 -
    // 256 = 43 and byte 200 is 100 again.
    for (LONG i = 0; i < length; ++i) data[i] = m_source->video ? s.fill : static_cast<BYTE>(s.fill + i % 200);
    sample->SetActualDataLength(length);
    REFERENCE_TIME start = s.start, stop = s.stop;
    sample->SetTime(&start, &stop);
    sample->SetDiscontinuity(s.discontinuity);
    sample->SetSyncPoint(TRUE);
    return S_OK;
  }

 private:
  CTimedSource* m_source;
  size_t m_next = 0;
};

}  // namespace

CTimedSource::CTimedSource(bool isVideo, LONG byteCount, std::vector<TimedSample> list)
    : CSource(L"Timed source", nullptr, kTimedSourceClsid), video(isVideo), bytes(byteCount), samples(std::move(list)) {
  HRESULT hr = S_OK;
  // The pointer is not kept here because the base constructor adds the pin to the source's own
  // list, from which the destructor deletes it.
  new CTimedStream(this, &hr);
}

CTimedSource::~CTimedSource() {
  while (m_iPins > 0) delete m_paStreams[m_iPins - 1];
}

// {5B1F7C3A-2E4D-4A6B-9C8D-7E6F5A4B3C2E}
const GUID kAnySinkClsid = {0x5B1F7C3A, 0x2E4D, 0x4A6B, {0x9C, 0x8D, 0x7E, 0x6F, 0x5A, 0x4B, 0x3C, 0x2E}};

CAnySink::CAnySink() : CBaseRenderer(kAnySinkClsid, L"Any sink", nullptr, nullptr) {}

}  // namespace mftest
