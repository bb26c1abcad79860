/*
 * Describes one video type from the stored settings and fills surfaces through a callback object.
 * The setters store values that GetMediaType later turns into a VIDEOINFOHEADER and CheckMediaType
 * compares with a proposed type. While streaming, FillSurface borrows the current filler and calls
 * it without holding a lock, so the program can exchange the filler at any time.
 */
#include <new>
#include <Sources/CBrixD3DVideoSource.h>

#include <cstring>

namespace {

// One table row: what the media type needs to know about a pixel format. With topDown set, the
// height is written as negative.
struct PixelFormat {
  const GUID* subtype;
  WORD bitCount;
  DWORD compression;
  bool topDown;
};

// The position in this table is the value callers pass to SetPixelFormat, so the order must not
// change: 4 is RGB32, 5 is YUY2.
const PixelFormat kPixelFormats[] = {
    {&MEDIASUBTYPE_RGB8, 8, BI_RGB, false},
    {&MEDIASUBTYPE_RGB555, 16, BI_RGB, false},
    {&MEDIASUBTYPE_RGB565, 16, BI_RGB, false},
    {&MEDIASUBTYPE_RGB24, 24, BI_RGB, false},
    {&MEDIASUBTYPE_RGB32, 32, BI_RGB, false},
    {&MEDIASUBTYPE_YUY2, 16, MAKEFOURCC('Y', 'U', 'Y', '2'), false},
    {&MEDIASUBTYPE_UYVY, 16, MAKEFOURCC('U', 'Y', 'V', 'Y'), true},
    {&MEDIASUBTYPE_YV12, 12, MAKEFOURCC('Y', 'V', '1', '2'), true},
    {&MEDIASUBTYPE_NV12, 12, MAKEFOURCC('N', 'V', '1', '2'), true},
};

// Null for values outside the table, so callers must check the result.
const PixelFormat* FindFormat(LONG value) {
  if (value < 0 || value >= static_cast<LONG>(sizeof(kPixelFormats) / sizeof(kPixelFormats[0]))) return nullptr;
  return &kPixelFormats[value];
}

}  // namespace

CUnknown* WINAPI CBrixD3DVideoSource::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) CBrixD3DVideoSource(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CBrixD3DVideoSource::CBrixD3DVideoSource(LPUNKNOWN outer, HRESULT* phr)
    : CDirect3DSourceFilter(L"Brix Direct3D Video Source", outer, CLSID_BrixD3DVideoSource, phr) {
  ResetDefaults();
}

CBrixD3DVideoSource::~CBrixD3DVideoSource() { SafeRelease(m_filler); }

STDMETHODIMP CBrixD3DVideoSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IBrixD3DVideoSource derives from IBaseVideoSource, so the same pointer answers both.
  if (riid == IID_IBaseVideoSource || riid == IID_IBrixD3DVideoSource) {
    return GetInterface(static_cast<IBrixD3DVideoSource*>(this), ppv);
  }
  if (riid == IID_IExternalSyncSupport) return GetInterface(static_cast<IExternalSyncSupport*>(this), ppv);
  return CDirect3DSourceFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The division rounds down: 333333 gives 30, and a frame longer than a second gives 0. It cannot
// divide by zero, as the setters keep the frame time positive.
STDMETHODIMP CBrixD3DVideoSource::GetFrameRate(LONG* rate) {
  if (!rate) return E_POINTER;
  CAutoLock lock(&m_lock);
  *rate = static_cast<LONG>(10000000 / m_frameTime);
  return S_OK;
}

STDMETHODIMP CBrixD3DVideoSource::SetFrameRate(ULONG rate) {
  if (rate == 0 || rate > 30) return E_INVALIDARG;
  CAutoLock lock(&m_lock);
  // 25 frames a second give 400000 units and 30 give 333333. Rates above 30 can be set only as a
  // frame time through SetAvgTimePerFrame.
  m_frameTime = 10000000 / rate;
  return S_OK;
}

STDMETHODIMP CBrixD3DVideoSource::GetPixelFormat(LONG* format) {
  if (!format) return E_POINTER;
  *format = m_pixelFormat;
  return S_OK;
}

STDMETHODIMP CBrixD3DVideoSource::SetPixelFormat(LONG format) {
  // The value is looked up in the table only when a type is built or checked.
  m_pixelFormat = format;
  return S_OK;
}

STDMETHODIMP CBrixD3DVideoSource::GetSize(SIZE* size) {
  if (!size) return E_POINTER;
  size->cx = m_width;
  size->cy = m_height;
  return S_OK;
}

STDMETHODIMP CBrixD3DVideoSource::SetSize(LONG width, LONG height) {
  m_width = width;
  m_height = height;
  return S_OK;
}

STDMETHODIMP CBrixD3DVideoSource::GetColor(DWORD* color) {
  if (!color) return E_POINTER;
  *color = m_color;
  return S_OK;
}

STDMETHODIMP CBrixD3DVideoSource::SetColor(DWORD color) {
  CAutoLock lock(&m_lock);
  m_color = color;
  return S_OK;
}

// Sets 1920x1080 YUY2 at about 30 frames a second.
STDMETHODIMP CBrixD3DVideoSource::ResetDefaults() {
  SetSize(1920, 1080);
  SetColor(0xFF0000);
  SetPixelFormat(5);
  CAutoLock lock(&m_lock);
  m_frameTime = 333333;
  return S_OK;
}

STDMETHODIMP CBrixD3DVideoSource::GetAvgTimePerFrame(REFERENCE_TIME* frameTime) {
  if (!frameTime) return E_POINTER;
  CAutoLock lock(&m_lock);
  *frameTime = m_frameTime;
  return S_OK;
}

STDMETHODIMP CBrixD3DVideoSource::SetAvgTimePerFrame(REFERENCE_TIME frameTime) {
  if (frameTime <= 0) return E_INVALIDARG;
  CAutoLock lock(&m_lock);
  m_frameTime = frameTime;
  return S_OK;
}

STDMETHODIMP CBrixD3DVideoSource::SetSurfaceFiller(IDirect3DSurfaceFiller* filler) {
  IDirect3DSurfaceFiller* old;
  {
    CAutoLock lock(&m_fillerLock);
    old = m_filler;
    m_filler = filler;
    // Taking the new reference before the old one is dropped keeps the object alive when the same
    // filler is set again.
    if (m_filler) m_filler->AddRef();
  }
  // Released outside the lock, because the last release runs the filler's own cleanup code. A
  // FillSurface call already under way holds its own reference and may still finish with the old
  // filler.
  SafeRelease(old);
  return S_OK;
}

STDMETHODIMP CBrixD3DVideoSource::SetExternalSync(LONG on) {
  // 1 is the id CreatePins gives the only pin it adds.
  CBaseSourcePin* pin = FindPinById(1);
  if (!pin) return E_FAIL;
  pin->SetExternalSync(on);
  return S_OK;
}

STDMETHODIMP CBrixD3DVideoSource::GetExternalSync(LONG* on) {
  if (!on) return E_POINTER;
  CBaseSourcePin* pin = FindPinById(1);
  if (!pin) return E_FAIL;
  *on = pin->GetExternalSync();
  return S_OK;
}

HRESULT CBrixD3DVideoSource::CreatePins() {
  CBaseSourcePin* pin = nullptr;
  HRESULT hr = AddOutputPin(L"Out", 1, &pin);
  if (FAILED(hr)) return hr;
  if (!pin) return E_OUTOFMEMORY;
  pin->SetOptions(SOURCEPIN_GRAPHCLOCK);
  return S_OK;
}

HRESULT CBrixD3DVideoSource::GetMediaType(CBaseSourcePin*, int position, CMediaType* type) {
  CAutoLock lock(pStateLock());
  if (!type) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  const PixelFormat* pf = FindFormat(m_pixelFormat);
  const PixelFormat fallback = kPixelFormats[4];
  if (!pf) pf = &fallback;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_FAIL;
  std::memset(vih, 0, sizeof(VIDEOINFOHEADER));
  // The 12-bit formats are given 2 bytes a pixel, more than the 1.5 they fill: 1920x1080 reserves
  // 4147200 bytes.
  const LONG bytesPerPixel = pf->bitCount == 12 ? 2 : pf->bitCount / 8;
  {
    // Taken inside the state lock. The setters shown here take m_lock alone, so the two are not
    // acquired in the opposite order.
    CAutoLock frameLock(&m_lock);
    vih->AvgTimePerFrame = m_frameTime;
  }
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = m_width;
  // In a bitmap header a negative height means that the top row comes first.
  vih->bmiHeader.biHeight = pf->topDown ? -m_height : m_height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = pf->bitCount;
  vih->bmiHeader.biCompression = pf->compression;
  vih->bmiHeader.biSizeImage = static_cast<DWORD>(m_width * m_height * bytesPerPixel);
  type->SetType(&MEDIATYPE_Video);
  type->SetSubtype(pf->subtype);
  type->SetFormatType(&FORMAT_VideoInfo);
  type->SetTemporalCompression(FALSE);
  type->bFixedSizeSamples = TRUE;
  type->SetSampleSize(vih->bmiHeader.biSizeImage);
  return S_OK;
}

HRESULT CBrixD3DVideoSource::CheckMediaType(CBaseSourcePin*, const CMediaType* type) {
  if (!type) return E_POINTER;
  if (type->majortype != MEDIATYPE_Video || !type->bFixedSizeSamples) return E_INVALIDARG;
  const PixelFormat* pf = FindFormat(m_pixelFormat);
  if (!pf || type->subtype != *pf->subtype) return VFW_E_INVALID_MEDIA_TYPE;
  // The block must be large enough before its header is read below.
  if (!type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER)) return E_INVALIDARG;
  const BITMAPINFOHEADER& h = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
  // The sign gives only the row order, so 1080 and -1080 both match a height of 1080.
  const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (h.biWidth == m_width && height == m_height && h.biBitCount == pf->bitCount &&
      h.biCompression == pf->compression) {
    return S_OK;
  }
  return VFW_E_INVALID_MEDIA_TYPE;
}

// The extra reference keeps the filler alive during the call, while the lock is already free; a
// slow frame therefore does not block SetSurfaceFiller.
HRESULT CBrixD3DVideoSource::FillSurface(IDirect3DSurface9* surface) {
  IDirect3DSurfaceFiller* filler;
  {
    CAutoLock lock(&m_fillerLock);
    filler = m_filler;
    if (filler) filler->AddRef();
  }
  // Without a filler the surface is left as it is and the stream goes on.
  if (!filler) return S_OK;
  // The result is passed on unchanged, so S_FALSE from the filler ends the stream.
  HRESULT hr = filler->FillSurface(surface);
  filler->Release();
  return hr;
}
