/*
 * Supplies the filters the tests stream through: a push source, a sink, a renderer and a
 * transform. The source paints the frame number and pixel position into the image, and the
 * receivers decode it, so a lost, reordered or damaged frame shows up in a list of integers.
 * Receivers record on the streaming thread under a mutex and signal a condition variable; tests
 * wait on that and then read copies. The Create functions return a filter with one reference,
 * which the caller must release.
 */
#include "TestFilters.h"

#include <chrono>

namespace testfilters {

// Frame 258 at column 3, row 1 gives 0x01010302: the frame's low byte 02 at the bottom, then 03,
// then 01, and its high byte 01 at the top. Columns and rows repeat after 256, frames after 65536.
DWORD PatternPixel(int frame, int x, int y) {
  // Blue carries the frame number, green the column, red the row: each asymmetric.
  return static_cast<DWORD>((frame & 0xFF) | ((x & 0xFF) << 8) | ((y & 0xFF) << 16) | (((frame >> 8) & 0xFF) << 24));
}

// Rows follow each other without padding, so the buffer needs width * height * 4 bytes.
void FillPattern(BYTE* p, int width, int height, int frame) {
  auto* px = reinterpret_cast<DWORD*>(p);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) px[y * width + x] = PatternPixel(frame, x, y);
}

// Returns the frame number, or -1 if a pixel differs from the pattern. At column 0, row 0 the
// position bytes are zero and the pixel holds nothing but the frame number, which then predicts
// the rest of the image. The image needs at least one pixel.
int ReadPattern(const BYTE* p, int width, int height) {
  auto* px = reinterpret_cast<const DWORD*>(p);
  DWORD first = px[0];
  int frame = static_cast<int>((first & 0xFF) | (((first >> 24) & 0xFF) << 8));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      if (px[y * width + x] != PatternPixel(frame, x, y)) return -1;
  return frame;
}

CMediaType MakeRgb32Type(int width, int height, REFERENCE_TIME avgTimePerFrame) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB32);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->AvgTimePerFrame = avgTimePerFrame;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = 32;
  vih->bmiHeader.biCompression = BI_RGB;
  // Four bytes per pixel need no row padding, so 8 x 6 gives 192. The same value becomes the
  // sample size, from which CTestTransform takes its buffer size.
  vih->bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 4);
  mt.SetSampleSize(vih->bmiHeader.biSizeImage);
  return mt;
}

CTestPinSeeking::CTestPinSeeking(CTestPushPin* pPin, LPUNKNOWN pOuter, REFERENCE_TIME duration)
    : CSourceSeeking(L"Test seeking", pOuter, nullptr, &m_seekLock), m_pPin(pPin) {
  // Duration and stop both begin at the full length, so an unseeked stream plays to its last
  // frame.
  m_rtDuration = duration;
  m_rtStop = duration;
}

// A new start position takes effect by restarting the pin's worker.
HRESULT CTestPinSeeking::ChangeStart() { return m_pPin->OnSeek(); }

CTestPushPin::CTestPushPin(HRESULT* phr, CTestPushSource* pFilter)
    : CSourceStream(L"Test push pin", phr, pFilter, L"Video"), m_pSource(pFilter) {
  // The seeking object gets the pin's owner as its own, so a client sees one COM object. The
  // duration is frame count times frame time.
  m_pSeeking = new CTestPinSeeking(this, GetOwner(), pFilter->FrameCount() * pFilter->FrameTime());
}

CTestPushPin::~CTestPushPin() { delete m_pSeeking; }

STDMETHODIMP CTestPushPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // The non-delegating call matters: a plain QueryInterface on the seeking object goes to its
  // owner, which would come back here without end.
  if (riid == IID_IMediaSeeking) return m_pSeeking->NonDelegatingQueryInterface(riid, ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTestPushPin::OnSeek() {
  // The order matters. Begin-flush releases a worker blocked downstream, so that Stop can finish;
  // end-flush reopens the path before Pause sets the worker going from the new start. Without a
  // worker there is nothing to restart, and the position is read when one starts.
  if (ThreadExists()) {
    DeliverBeginFlush();
    Stop();
    DeliverEndFlush();
    Pause();
  }
  return S_OK;
}

HRESULT CTestPushPin::GetMediaType(CMediaType* pMediaType) {
  *pMediaType = MakeRgb32Type(m_pSource->Width(), m_pSource->Height(), m_pSource->FrameTime());
  return S_OK;
}

HRESULT CTestPushPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  // Uses at least two buffers but keeps a larger number if downstream asked for it.
  pRequest->cBuffers = pRequest->cBuffers > 2 ? pRequest->cBuffers : 2;
  pRequest->cbBuffer = m_pSource->Width() * m_pSource->Height() * 4;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant less than requested, and a smaller buffer could not
  // hold a whole frame.
  return actual.cbBuffer < pRequest->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CTestPushPin::OnThreadStartPlay() {
  // Rounds down to the frame that contains the start: with a frame time of 333333, a start of
  // 500000 gives frame 1.
  m_startFrame = static_cast<int>(m_pSeeking->Start() / m_pSource->FrameTime());
  m_nextFrame = m_startFrame;
  if (IsConnected()) DeliverNewSegment(m_pSeeking->Start(), m_pSeeking->Stop(), 1.0);
  return S_OK;
}

// Paints one frame per call. S_FALSE ends the stream normally, while a failure code ends it with
// an error; in both cases the frame counter stays where it is.
HRESULT CTestPushPin::FillBuffer(IMediaSample* pSample) {
  int frame = m_nextFrame;
  if (frame >= m_pSource->FrameCount()) return S_FALSE;
  // The stop position is exclusive: a frame that starts exactly there is not sent.
  if (frame * m_pSource->FrameTime() >= m_pSeeking->Stop()) return S_FALSE;
  if (frame == m_pSource->FailAt()) return m_pSource->Failure();
  BYTE* p = nullptr;
  pSample->GetPointer(&p);
  FillPattern(p, m_pSource->Width(), m_pSource->Height(), frame);
  pSample->SetActualDataLength(m_pSource->Width() * m_pSource->Height() * 4);
  // Sample times count from the segment's start, not from the file's: after a seek to frame 3,
  // frame 5 is stamped two frame times.
  REFERENCE_TIME start = (frame - m_startFrame) * m_pSource->FrameTime();
  REFERENCE_TIME stop = start + m_pSource->FrameTime();
  pSample->SetTime(&start, &stop);
  // Every frame is complete in itself, so each one is a point where decoding can begin.
  pSample->SetSyncPoint(TRUE);
  m_nextFrame++;
  return S_OK;
}

CTestPushSource* CTestPushSource::Create(int width, int height, int frameCount) {
  HRESULT hr = S_OK;
  auto* p = new CTestPushSource(&hr, width, height, frameCount);
  p->AddRef();
  return p;
}

CTestPushSource::CTestPushSource(HRESULT* phr, int width, int height, int frameCount)
    : CSource(L"Test push source", nullptr, CLSID_TestPushSource, phr),
      m_width(width),
      m_height(height),
      m_frameCount(frameCount) {
  m_pPin = new CTestPushPin(phr, this);
}

CTestSinkPin::CTestSinkPin(HRESULT* phr, CTestSink* pFilter)
    : CBaseInputPin(L"Test sink pin", pFilter, pFilter->Lock(), phr, L"In"), m_pSink(pFilter) {}

// The subtype is not examined; a type the sink cannot decode is still received and recorded as -1.
HRESULT CTestSinkPin::CheckMediaType(const CMediaType* pmt) {
  return IsEqualGUID(*pmt->Type(), m_pSink->AcceptMajor()) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// The base class decides first whether the sample is wanted. Anything but S_OK goes back to the
// sender and the sample is not recorded.
STDMETHODIMP CTestSinkPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  m_pSink->OnSample(pSample);
  return S_OK;
}

STDMETHODIMP CTestSinkPin::EndOfStream() {
  m_pSink->OnEndOfStream();
  return S_OK;
}

// Flushing does not clear the sink's lists, so frames from before a seek stay ahead of those that
// follow it.
STDMETHODIMP CTestSinkPin::BeginFlush() { return CBaseInputPin::BeginFlush(); }

STDMETHODIMP CTestSinkPin::EndFlush() { return CBaseInputPin::EndFlush(); }

CTestSink::CTestSink(HRESULT* phr, const GUID& acceptMajor)
    : CBaseFilter(L"Test sink", nullptr, &m_lock, CLSID_TestSink, phr), m_accept(acceptMajor) {
  m_pPin = new CTestSinkPin(phr, this);
}

CTestSink::~CTestSink() { delete m_pPin; }

// Runs on the streaming thread. Decoding happens before the mutex is taken, so a waiting test is
// held up just for the moment the lists grow.
void CTestSink::OnSample(IMediaSample* pSample) {
  BYTE* p = nullptr;
  pSample->GetPointer(&p);
  int frame = -1;
  const CMediaType& mt = m_pPin->CurrentMediaType();
  // The image size comes from the connected type, so without a complete video header the frame
  // stays -1.
  if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    frame = ReadPattern(p, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight);
  }
  REFERENCE_TIME start = -1, stop = -1;
  pSample->GetTime(&start, &stop);
  std::lock_guard<std::mutex> g(m_mutex);
  m_frames.push_back(frame);
  m_starts.push_back(start);
  m_cv.notify_all();
}

void CTestSink::OnEndOfStream() {
  std::lock_guard<std::mutex> g(m_mutex);
  m_eos++;
  m_cv.notify_all();
}

bool CTestSink::WaitForEndOfStream(DWORD ms) {
  std::unique_lock<std::mutex> g(m_mutex);
  // The condition is tested before sleeping, so an end of stream that came earlier is not missed.
  // The result is false on timeout.
  return m_cv.wait_for(g, std::chrono::milliseconds(ms), [this] { return m_eos > 0; });
}

bool CTestSink::WaitForFrames(size_t n, DWORD ms) {
  std::unique_lock<std::mutex> g(m_mutex);
  return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_frames.size() >= n; });
}

// Returns a copy made under the mutex, so the caller can examine it while streaming goes on.
std::vector<int> CTestSink::Frames() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_frames;
}

std::vector<REFERENCE_TIME> CTestSink::Starts() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_starts;
}

int CTestSink::EndOfStreamCount() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_eos;
}

CTestRenderer* CTestRenderer::Create(const GUID& acceptMajor, const GUID& acceptSub) {
  HRESULT hr = S_OK;
  auto* p = new CTestRenderer(&hr, acceptMajor, acceptSub);
  p->AddRef();
  return p;
}

CTestRenderer::CTestRenderer(HRESULT* phr, const GUID& acceptMajor, const GUID& acceptSub)
    : CBaseRenderer(CLSID_TestRenderer, L"Test renderer", nullptr, phr), m_accept(acceptMajor), m_acceptSub(acceptSub) {}

HRESULT CTestRenderer::CheckMediaType(const CMediaType* pmt) {
  if (!IsEqualGUID(*pmt->Type(), m_accept)) return VFW_E_TYPE_NOT_ACCEPTED;
  // GUID_NULL as the wanted subtype lets every subtype through; the major type must match in any
  // case.
  if (!IsEqualGUID(m_acceptSub, GUID_NULL) && !IsEqualGUID(*pmt->Subtype(), m_acceptSub)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

// Counted apart from the rendered frames, so a test can wait for a sample that has arrived but has
// not been rendered yet.
void CTestRenderer::OnReceiveFirstSample(IMediaSample*) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_received++;
  m_cv.notify_all();
}

HRESULT CTestRenderer::DoRenderSample(IMediaSample* pSample) {
  BYTE* p = nullptr;
  pSample->GetPointer(&p);
  int frame = -1;
  const CMediaType& mt = InputPin()->CurrentMediaType();
  if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    frame = ReadPattern(p, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight);
  }
  REFERENCE_TIME now = -1;
  // Without a clock there is no stream time, and the recorded value stays -1.
  if (m_pClock) StreamTime(now);
  REFERENCE_TIME start = -1, stop = -1;
  pSample->GetTime(&start, &stop);
  {
    std::lock_guard<std::mutex> g(m_mutex);
    m_frames.push_back(frame);
    m_renderTimes.push_back(now);
    m_starts.push_back(start);
    m_cv.notify_all();
  }
  // The frame is recorded before the failure is returned, so it still appears in Frames(). An
  // undecodable frame, -1, never triggers the failure.
  if (frame >= 0 && frame == m_failAt) return m_failure;
  return S_OK;
}

bool CTestRenderer::WaitForFrames(size_t n, DWORD ms) {
  std::unique_lock<std::mutex> g(m_mutex);
  return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_frames.size() >= n; });
}

bool CTestRenderer::WaitForReceived(size_t n, DWORD ms) {
  std::unique_lock<std::mutex> g(m_mutex);
  return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_received >= n; });
}

std::vector<int> CTestRenderer::Frames() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_frames;
}

std::vector<REFERENCE_TIME> CTestRenderer::RenderTimes() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_renderTimes;
}

std::vector<REFERENCE_TIME> CTestRenderer::SampleStarts() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_starts;
}

CTestTransform* CTestTransform::Create(REFCLSID clsid) {
  auto* p = new CTestTransform(clsid);
  p->AddRef();
  return p;
}

// Returns the filter without a reference, as a class factory expects, whereas Create takes one for
// its caller.
CUnknown* WINAPI CTestTransform::CreateInstance(LPUNKNOWN, HRESULT*) { return new CTestTransform(); }

CTestTransform::CTestTransform(REFCLSID clsid) : CTransformFilter(L"Test transform", nullptr, clsid) {}

HRESULT CTestTransform::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  BYTE *src = nullptr, *dst = nullptr;
  pIn->GetPointer(&src);
  pOut->GetPointer(&dst);
  LONG n = pIn->GetActualDataLength();
  // Checked before copying, since the output buffer may come from an allocator this filter did not
  // size.
  if (n > pOut->GetSize()) return VFW_E_BUFFER_OVERFLOW;
  std::memcpy(dst, src, static_cast<size_t>(n));
  pOut->SetActualDataLength(n);
  InterlockedIncrement(&m_count);
  return S_OK;
}

HRESULT CTestTransform::CheckInputType(const CMediaType* mtIn) {
  return IsEqualGUID(*mtIn->Subtype(), MEDIASUBTYPE_RGB32) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// The output must equal the input in everything but the subtype: for 16 x 8 RGB32, only 16 x 8
// ARGB32 with the same format bytes passes.
HRESULT CTestTransform::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  CMediaType expected(*mtIn);
  expected.SetSubtype(&MEDIASUBTYPE_ARGB32);
  return expected == *mtOut && IsEqualGUID(*mtOut->Subtype(), MEDIASUBTYPE_ARGB32) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestTransform::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  pprop->cBuffers = 2;
  // The data is copied unchanged, so one input sample's size is enough: 512 bytes for 16 x 8.
  pprop->cbBuffer = static_cast<LONG>(InputPin()->CurrentMediaType().GetSampleSize());
  // An alignment of 0 is not valid for an allocator; 1 means no special alignment.
  if (pprop->cbAlign < 1) pprop->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual;
  return pAllocator->SetProperties(pprop, &actual);
}

// Offers a single type, derived from the input's current one, so the input pin has to be connected
// first.
HRESULT CTestTransform::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  *pMediaType = InputPin()->CurrentMediaType();
  pMediaType->SetSubtype(&MEDIASUBTYPE_ARGB32);
  return S_OK;
}

}  // namespace testfilters
