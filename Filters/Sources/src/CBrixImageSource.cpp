/*
 * Serves one still picture as an endless RGB32 video stream. Load decodes a file with GDI+,
 * publishes its size and reconnects the output pin, so the type that GetMediaType builds follows
 * the picture. CheckMediaType notes the row order and row width of the type it accepts, and
 * FillBuffer uses both when it draws the picture into a sample. The picture, its size and these
 * layout fields are shared between callers and the streaming thread under m_pictureLock.
 */
#include <new>
#include <Sources/CBrixImageSource.h>

#include <GdiPlus/GdiPlus.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

using namespace Gdiplus;

namespace {

// REFERENCE_TIME counts 100 ns units, so 2000000 is 0.2 seconds, or five frames a second.
constexpr REFERENCE_TIME kFrameTime = 2000000;
// The largest picture side taken: the largest output the system makes.
constexpr UINT kMaxPictureSide = 16384;

// The caller owns the result and frees it with delete[]; null means out of memory. The array is
// zero-filled and one longer than the name, which supplies the terminator that wmemcpy leaves out.
WCHAR* CopyName(LPCOLESTR name) {
  const size_t length = std::wcslen(name);
  auto* copy = new (std::nothrow) WCHAR[length + 1]();
  if (copy) std::wmemcpy(copy, name, length);
  return copy;
}

}  // namespace

CUnknown* WINAPI CBrixImageSource::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) CBrixImageSource(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CBrixImageSource::CBrixImageSource(LPUNKNOWN outer, HRESULT* phr)
    : CBasePushSourceFilter(L"Brix Image Source", outer, CLSID_BrixImageSource, phr) {
  GdiplusStartupInput input;
  GdiplusStartup(&m_gdiplusToken, &input, nullptr);
}

CBrixImageSource::~CBrixImageSource() {
  // The streaming thread ends with the pins, before the pictures go.
  while (m_iPins > 0) delete m_paStreams[m_iPins - 1];
  delete m_picture;
  delete m_sampleWrapper;
  delete[] m_fileName;
  // GDI+ has to outlive its Bitmap objects, so it shuts down only after both are deleted.
  GdiplusShutdown(m_gdiplusToken);
}

STDMETHODIMP CBrixImageSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  return CBasePushSourceFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBrixImageSource::Stop() {
  // FillBuffer takes m_pictureLock too, so the base class stops before the lock is held; a wait
  // for the streaming thread under the lock might never end.
  HRESULT hr = CBasePushSourceFilter::Stop();
  CAutoLock lock(&m_pictureLock);
  delete m_sampleWrapper;
  m_sampleWrapper = nullptr;
  return hr;
}

// Offers the connected pin a type built from the stored picture size, so the caller must set that
// size first. An unconnected pin has nothing to renegotiate and counts as success.
HRESULT CBrixImageSource::ReconnectOutput() {
  CBasePin* pin = GetPin(0);
  if (!pin) return E_UNEXPECTED;
  CMediaType mt;
  HRESULT hr = GetMediaType(static_cast<CBaseSourcePin*>(pin), 0, &mt);
  if (FAILED(hr)) return hr;
  IPin* connected = pin->GetConnected();
  if (!connected) return S_OK;
  // QueryAccept refuses with S_FALSE, which is a success code, so the test is for S_OK and not for
  // FAILED.
  if (connected->QueryAccept(&mt) != S_OK) return E_FAIL;
  IFilterGraph2* graph = nullptr;
  if (!GetFilterGraph() ||
      FAILED(GetFilterGraph()->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph)))) {
    return E_FAIL;
  }
  hr = graph->ReconnectEx(pin, &mt);
  graph->Release();
  return hr;
}

// The new picture replaces the old one only after the reconnection has succeeded; a refused
// reconnection puts the old size back. A null name clears just the stored name, while the picture
// and its size stay.
STDMETHODIMP CBrixImageSource::Load(LPCOLESTR fileName, const AM_MEDIA_TYPE*) {
  if (!fileName) {
    delete[] m_fileName;
    m_fileName = nullptr;
    return S_OK;
  }
  Bitmap* picture = Bitmap::FromFile(fileName, FALSE);
  if (!picture || picture->GetLastStatus() != Ok) {
    const Status status = picture ? picture->GetLastStatus() : OutOfMemory;
    delete picture;
    // The file system is asked here so that a missing path gets its own error, whatever status
    // GDI+ gave.
    if (GetFileAttributesW(fileName) == INVALID_FILE_ATTRIBUTES) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return status == OutOfMemory ? E_OUTOFMEMORY : VFW_E_INVALID_FILE_FORMAT;
  }
  if (picture->GetWidth() > kMaxPictureSide || picture->GetHeight() > kMaxPictureSide) {
    delete picture;
    return VFW_E_INVALID_FILE_FORMAT;
  }
  const LONG oldWidth = m_pictureWidth;
  const LONG oldHeight = m_pictureHeight;
  {
    // The lock covers just the size and is let go before ReconnectOutput. GetMediaType takes the
    // state lock and then m_pictureLock, so entering it with m_pictureLock held would reverse that
    // order.
    CAutoLock lock(&m_pictureLock);
    m_pictureWidth = static_cast<LONG>(picture->GetWidth());
    m_pictureHeight = static_cast<LONG>(picture->GetHeight());
  }
  HRESULT hr = ReconnectOutput();
  if (FAILED(hr)) {
    delete picture;
    CAutoLock lock(&m_pictureLock);
    m_pictureWidth = oldWidth;
    m_pictureHeight = oldHeight;
    return hr;
  }
  WCHAR* name = CopyName(fileName);
  if (!name) {
    delete picture;
    return E_OUTOFMEMORY;
  }
  CAutoLock lock(&m_pictureLock);
  delete m_picture;
  m_picture = picture;
  // m_flipped tells whether the pixels of m_picture are already mirrored. A freshly decoded
  // picture is not, and the flag keeps FillBuffer from mirroring it a second time.
  m_flipped = FALSE;
  if (!m_bottomUp) {
    m_picture->RotateFlip(RotateNoneFlipY);
    m_flipped = TRUE;
  }
  delete[] m_fileName;
  m_fileName = name;
  return S_OK;
}

// The name is a CoTaskMemAlloc copy that the caller frees. With no file loaded the name is null
// and the call still succeeds.
STDMETHODIMP CBrixImageSource::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) {
  if (!fileName) return E_POINTER;
  *fileName = nullptr;
  if (m_fileName) {
    const size_t bytes = std::wcslen(m_fileName) * sizeof(WCHAR) + sizeof(WCHAR);
    *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*fileName) return E_OUTOFMEMORY;
    std::memcpy(*fileName, m_fileName, bytes);
  }
  if (type) {
    CMediaType mt;
    GetMediaType(nullptr, 0, &mt);
    CopyMediaType(type, &mt);
  }
  return S_OK;
}

HRESULT CBrixImageSource::CreatePins() {
  CBaseSourcePin* pin = nullptr;
  HRESULT hr = AddOutputPin(L"Out", 1, &pin);
  if (FAILED(hr)) return hr;
  if (!pin) return E_OUTOFMEMORY;
  pin->SetOptions(SOURCEPIN_GRAPHCLOCK);
  return S_OK;
}

// Position 0 is the single type on offer: a higher position ends the enumeration and a negative
// one is an error. The pin argument is unused, which lets GetCurFile pass null.
HRESULT CBrixImageSource::GetMediaType(CBaseSourcePin*, int position, CMediaType* type) {
  CAutoLock lock(pStateLock());
  if (!type) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_FAIL;
  std::memset(vih, 0, sizeof(VIDEOINFOHEADER));
  LONG width, height;
  {
    CAutoLock pictureLock(&m_pictureLock);
    width = m_pictureWidth;
    height = m_pictureHeight;
  }
  vih->AvgTimePerFrame = kFrameTime;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = 32;
  vih->bmiHeader.biCompression = BI_RGB;
  // Four bytes a pixel: 640 by 480 gives 1228800. The product is formed in 64 bits, and the
  // largest picture, 16384 by 16384, gives 1073741824, which fits a DWORD.
  vih->bmiHeader.biSizeImage = static_cast<DWORD>(int64_t(width) * 4 * (height < 0 ? -int64_t(height) : height));
  type->SetType(&MEDIATYPE_Video);
  type->SetSubtype(&MEDIASUBTYPE_RGB32);
  type->SetFormatType(&FORMAT_VideoInfo);
  type->SetTemporalCompression(FALSE);
  type->bFixedSizeSamples = TRUE;
  type->SetSampleSize(vih->bmiHeader.biSizeImage);
  return S_OK;
}

HRESULT CBrixImageSource::CheckMediaType(CBaseSourcePin*, const CMediaType* type) {
  if (!type) return E_POINTER;
  if (type->majortype != MEDIATYPE_Video || !type->bFixedSizeSamples || !type->pbFormat ||
      type->cbFormat < sizeof(VIDEOINFOHEADER)) {
    return E_INVALIDARG;
  }
  if (type->subtype != MEDIASUBTYPE_RGB32) return VFW_E_INVALID_MEDIA_TYPE;
  const BITMAPINFOHEADER& h = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
  CAutoLock lock(&m_pictureLock);
  const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // The width may differ by up to 15 pixels, which leaves room for padded rows: a picture 100 wide
  // accepts 85 to 115. The height must match apart from its sign.
  const LONG widthDifference = h.biWidth - m_pictureWidth;
  if (widthDifference >= 16 || widthDifference <= -16 || height != m_pictureHeight || h.biBitCount != 32) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  m_bottomUp = h.biHeight >= 0;
  if (h.biWidth != m_pictureWidth) m_strideWidth = h.biWidth;
  return S_OK;
}

HRESULT CBrixImageSource::FillBuffer(CBaseSourcePin* pin, IMediaSample* sample) {
  if (!sample) return E_POINTER;
  CAutoLock lock(&m_pictureLock);
  if (!m_sampleWrapper) {
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    const CMediaType& mt = pin->CurrentMediaType();
    if (!buffer || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return S_OK;
    BITMAPINFO info{};
    info.bmiHeader = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    if (m_strideWidth > 0) info.bmiHeader.biWidth = m_strideWidth;
    // The Bitmap is laid over the sample's own memory, so drawing on it writes straight into the
    // sample.
    m_sampleWrapper = new (std::nothrow) Bitmap(&info, buffer);
  }
  if (m_sampleWrapper && m_sampleWrapper->GetLastStatus() == Ok) {
    Graphics* graphics = Graphics::FromImage(m_sampleWrapper);
    if (graphics && m_picture) {
      // The picture replaces the buffer's contents.
      graphics->SetCompositingMode(CompositingModeSourceCopy);
      // At equal sizes no scaling is needed, and nearest neighbour carries the pixels over without
      // blending.
      if (m_sampleWrapper->GetWidth() == m_picture->GetWidth() && m_sampleWrapper->GetHeight() == m_picture->GetHeight()) {
        graphics->SetInterpolationMode(InterpolationModeNearestNeighbor);
      }
      // Covers a top-down type that was agreed after Load had already stored the picture
      // unmirrored.
      if (!m_flipped && !m_bottomUp) {
        m_picture->RotateFlip(RotateNoneFlipY);
        m_flipped = TRUE;
      }
      graphics->DrawImage(m_picture, 0, 0, static_cast<INT>(m_sampleWrapper->GetWidth()),
                          static_cast<INT>(m_sampleWrapper->GetHeight()));
    }
    delete graphics;
  }
  // The wrapper points into this sample's buffer, and the next sample may bring another one, so it
  // goes with the frame.
  delete m_sampleWrapper;
  m_sampleWrapper = nullptr;
  sample->SetActualDataLength(sample->GetSize());
  sample->SetSyncPoint(TRUE);
  return S_OK;
}
