/*
 * Saves pictures from an RGB video stream to image files at set intervals. The pin passes each
 * sample it receives to Pick, which compares the sample's time span with the next pick time and
 * has WritePicture encode the frame through GDI+. File prefix, format, naming, interval and crop
 * come from the IThumbsPicker setters and apply from the next sample on. The picture lock guards
 * the pick state, and where the filter lock is needed too, it is taken first.
 */
#include <new>
#include <Pickers/CThumbnailsFilter.h>

#include <GdiPlus/GdiPlus.h>

#include <cstring>
#include <cwchar>

using namespace Gdiplus;

namespace {

constexpr size_t kMaxName = 260;

// Null gives null. The copy comes from new[], so its owner must free it with delete[].
WCHAR* CopyText(LPCWSTR text) {
  if (!text) return nullptr;
  const size_t length = std::wcslen(text);
  auto* copy = new (std::nothrow) WCHAR[length + 1];
  if (copy) std::wmemcpy(copy, text, length + 1);
  return copy;
}

BOOL FindEncoder(const WCHAR* mime, CLSID* clsid) {
  UINT count = 0, size = 0;
  if (GetImageEncodersSize(&count, &size) != Ok || size == 0) return FALSE;
  // The reported size covers the strings behind the structures as well, so it is more than count
  // times the structure size. MimeType points into this block, so the class id is copied out
  // before the block is freed.
  auto* encoders = static_cast<ImageCodecInfo*>(CoTaskMemAlloc(size));
  if (!encoders) return FALSE;
  BOOL found = FALSE;
  if (GetImageEncoders(count, size, encoders) == Ok) {
    for (UINT i = 0; i < count && !found; ++i) {
      if (encoders[i].MimeType && std::wcscmp(encoders[i].MimeType, mime) == 0) {
        *clsid = encoders[i].Clsid;
        found = TRUE;
      }
    }
  }
  CoTaskMemFree(encoders);
  return found;
}

// The bitmap header sits at a different offset in the two video header versions, and the MPEG
// formats begin with the matching one. Any other format, or a block too short, gives null.
const BITMAPINFOHEADER* HeaderOf(const CMediaType& mt) {
  if (!mt.pbFormat) return nullptr;
  if ((mt.formattype == FORMAT_VideoInfo || mt.formattype == FORMAT_MPEGVideo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
  }
  if ((mt.formattype == FORMAT_VideoInfo2 || mt.formattype == FORMAT_MPEG2Video) &&
      mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
  }
  return nullptr;
}

}  // namespace

// Pin

CThumbnailsPin::CThumbnailsPin(CThumbnailsFilter* filter, CCritSec* lock, HRESULT* phr)
    : CRenderedInputPin(L"Thumbnails input", filter, lock, phr, L"In"), m_thumbnails(filter) {}

CThumbnailsPin::~CThumbnailsPin() = default;

HRESULT CThumbnailsPin::CheckMediaType(const CMediaType* type) { return m_thumbnails->CheckType(type); }

STDMETHODIMP CThumbnailsPin::EndOfStream() {
  // This is the lock Receive holds, so the end of the stream cannot overtake a picture still being
  // written.
  CAutoLock lock(m_thumbnails->FilterLock());
  return CRenderedInputPin::EndOfStream();
}

STDMETHODIMP CThumbnailsPin::Receive(IMediaSample* sample) {
  CAutoLock lock(m_thumbnails->FilterLock());
  HRESULT hr = CRenderedInputPin::Receive(sample);
  if (FAILED(hr)) return hr;
  return m_thumbnails->Pick(sample);
}

// Filter

CUnknown* WINAPI CThumbnailsFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) CThumbnailsFilter(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CThumbnailsFilter::CThumbnailsFilter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(L"Brix Thumbnails Picker Filter Ex", outer, &m_filterLock, CLSID_ThumbnailsFilter, phr) {
  GdiplusStartupInput input;
  GdiplusStartup(&m_gdiplusToken, &input, nullptr);
}

CThumbnailsFilter::~CThumbnailsFilter() {
  delete m_pin;
  delete[] m_prefix;
  delete m_crop;
  GdiplusShutdown(m_gdiplusToken);
}

STDMETHODIMP CThumbnailsFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IThumbsPicker) return GetInterface(static_cast<IThumbsPicker*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The single pin is created on first request and returned for whatever index is asked.
CBasePin* CThumbnailsFilter::GetPin(int) {
  CAutoLock lock(&m_filterLock);
  if (!m_pin) {
    HRESULT hr = S_OK;
    m_pin = new (std::nothrow) CThumbnailsPin(this, &m_filterLock, &hr);
  }
  return m_pin;
}

STDMETHODIMP CThumbnailsFilter::Pause() {
  {
    CAutoLock lock(&m_filterLock);
    // Numbering and pick times start afresh only from the stopped state; pausing a running graph
    // continues the series.
    if (m_State == State_Stopped) {
      CAutoLock pictureLock(&m_pictureLock);
      m_counter = 0;
      m_started = FALSE;
      m_lastStop = 0;
      m_nextPick = 0;
    }
  }
  return CBaseFilter::Pause();
}

HRESULT CThumbnailsFilter::CheckType(const CMediaType* type) {
  if (!type) return E_POINTER;
  if (type->majortype == MEDIATYPE_Video &&
      (type->subtype == MEDIASUBTYPE_ARGB32 || type->subtype == MEDIASUBTYPE_RGB32 ||
       type->subtype == MEDIASUBTYPE_RGB24 || type->subtype == MEDIASUBTYPE_RGB565 ||
       type->subtype == MEDIASUBTYPE_RGB555)) {
    return S_OK;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}

// Takes at most one picture from a sample, when the pick time lies within its start and stop. The
// first sample after a start sets the pick time, so the series begins with it.
HRESULT CThumbnailsFilter::Pick(IMediaSample* sample) {
  CAutoLock lock(&m_pictureLock);
  REFERENCE_TIME start = 0, stop = 0;
  sample->GetTime(&start, &stop);
  m_lastStop = stop;
  if (!m_started) {
    m_nextPick = start;
    m_started = TRUE;
  }
  // A gap in the time stamps moves the pick time on to the first pick at or after it.
  if (m_nextPick < start) {
    if (m_interval > 0) {
      // Rounds the gap up to whole intervals: with a pick due at 10 s, an interval of 4 s and a
      // sample at 17 s, two intervals are added and the next pick is at 18 s.
      m_nextPick += (start - m_nextPick + m_interval - 1) / m_interval * m_interval;
    } else {
      m_nextPick = start;
    }
  }
  // The stop time is excluded, so a pick falling exactly between two samples belongs to the later
  // one.
  if (!(start <= m_nextPick && m_nextPick < stop)) return S_OK;
  if (m_prefix) WritePicture(sample);
  // The pick time moves on only after WritePicture, which builds time-based names from it. Without
  // an interval it moves to the sample's end, so the following sample is picked too.
  m_nextPick = m_interval > 0 ? m_nextPick + m_interval : stop;
  // Picks are counted even with no prefix set or when writing fails, so file numbers can have
  // gaps.
  ++m_counter;
  return S_OK;
}

void CThumbnailsFilter::WritePicture(IMediaSample* sample) {
  CLSID encoder{};
  const WCHAR* mime = m_format == 1 ? L"image/jpeg" : m_format == 2 ? L"image/png" : L"image/bmp";
  const WCHAR* extension = m_format == 1 ? L".jpg" : m_format == 2 ? L".png" : L".bmp";
  const BOOL haveEncoder = FindEncoder(mime, &encoder);

  WCHAR name[kMaxName];
  int written = -1;
  if (m_namingMode == 0) {
    // With the prefix shot, a counter of 7 and JPEG format, the name is shot00000007.jpg.
    written = std::swprintf(name, kMaxName, L"%ls%08d%ls", m_prefix, m_counter, extension);
  } else if (m_namingMode == 1) {
    // Times are in units of 100 ns. A pick at 37235000000 is 3723 s and 500 ms, which gives the
    // text 010203500 for 1 h, 2 min, 3 s and 500 ms.
    const LONGLONG seconds = m_nextPick / 10000000;
    const LONGLONG milliseconds = (m_nextPick % 10000000) / 10000;
    WCHAR timeText[64];
    std::swprintf(timeText, 64, L"%02d%02d%02d%03d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60), static_cast<int>(milliseconds));
    written = std::swprintf(name, kMaxName, L"%ls%ls%ls", m_prefix, timeText, extension);
  } else {
    name[0] = 0;
    written = 0;
  }
  // The result is negative when the name does not fit the buffer; no picture is written then.
  if (written < 0) return;

  const BITMAPINFOHEADER* header = m_pin ? HeaderOf(m_pin->CurrentMediaType()) : nullptr;
  BYTE* bits = nullptr;
  if (!header || FAILED(sample->GetPointer(&bits)) || !bits) return;
  BITMAPINFO info{};
  info.bmiHeader = *header;
  // The bitmap follows the header's row order, so a positive height already comes out upright.
  Bitmap picture(&info, bits);
  if (picture.GetLastStatus() != Ok) return;
  if (!haveEncoder) return;
  if (!m_crop) {
    picture.Save(name, &encoder, nullptr);
    return;
  }
  const INT width = header->biWidth;
  const INT height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  // Margins are percentages of the picture size. At width 640, a left margin of 10 and a right
  // margin of 20 give x = 64 and w = 640 - 128 - 64 = 448.
  const INT x = m_crop->left * width / 100;
  const INT y = height * m_crop->top / 100;
  const INT w = width - width * m_crop->right / 100 - x;
  const INT h = height - height * m_crop->bottom / 100 - y;
  // Margins that together use up the whole width or height leave nothing to save.
  if (w <= 0 || h <= 0) return;
  Bitmap cropped(w, h, PixelFormat32bppARGB);
  Graphics* graphics = Graphics::FromImage(&cropped);
  if (graphics) {
    graphics->DrawImage(&picture, 0, 0, x, y, w, h, UnitPixel);
    delete graphics;
    cropped.Save(name, &encoder, nullptr);
  }
}

// IThumbsPicker

STDMETHODIMP CThumbnailsFilter::SetFileName(LPCWSTR prefix) {
  CAutoLock lock(&m_pictureLock);
  delete[] m_prefix;
  // A null prefix switches writing off, while Pick keeps counting.
  m_prefix = CopyText(prefix);
  return prefix && !m_prefix ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP CThumbnailsFilter::GetFileName(LPWSTR* prefix) {
  if (!prefix) return E_POINTER;
  CAutoLock lock(&m_pictureLock);
  *prefix = CopyText(m_prefix);
  return S_OK;
}

STDMETHODIMP CThumbnailsFilter::SetFormat(LONG format) {
  CAutoLock lock(&m_pictureLock);
  // 1 selects JPEG and 2 PNG; any other value gives BMP.
  m_format = format;
  return S_OK;
}

STDMETHODIMP CThumbnailsFilter::GetFormat(LONG* format) {
  if (!format) return E_POINTER;
  *format = m_format;
  return S_OK;
}

STDMETHODIMP CThumbnailsFilter::SetNamingMode(LONG mode) {
  // 0 names files by the running counter, 1 by the pick time.
  m_namingMode = mode;
  return S_OK;
}

STDMETHODIMP CThumbnailsFilter::GetNamingMode(LONG* mode) {
  if (!mode) return E_POINTER;
  *mode = m_namingMode;
  return S_OK;
}

STDMETHODIMP CThumbnailsFilter::SetInterval(REFERENCE_TIME interval) {
  CAutoLock lock(&m_pictureLock);
  // In units of 100 ns, so 10000000 is one picture per second. Zero or less picks from consecutive
  // samples without skipping.
  m_interval = interval;
  return S_OK;
}

STDMETHODIMP CThumbnailsFilter::GetInterval(REFERENCE_TIME* interval) {
  if (!interval) return E_POINTER;
  *interval = m_interval;
  return S_OK;
}

STDMETHODIMP CThumbnailsFilter::SetCrop(const CropMargins* margins) {
  CAutoLock lock(&m_pictureLock);
  delete m_crop;
  m_crop = nullptr;
  // All-zero margins count as no crop, so WritePicture saves the picture directly without a second
  // bitmap.
  if (margins && (margins->left || margins->top || margins->right || margins->bottom)) {
    m_crop = new (std::nothrow) CropMargins(*margins);
  }
  return S_OK;
}

// The caller receives its own copy and must delete it; null means that no crop is set.
STDMETHODIMP CThumbnailsFilter::GetCrop(CropMargins** margins) {
  if (!margins) return E_POINTER;
  CAutoLock lock(&m_pictureLock);
  *margins = m_crop ? new (std::nothrow) CropMargins(*m_crop) : nullptr;
  return S_OK;
}

// Reports the stop time of the last sample received, whether or not a picture was taken from it.
STDMETHODIMP CThumbnailsFilter::GetLastTime(REFERENCE_TIME* time) {
  if (!time) return E_POINTER;
  CAutoLock lock(&m_pictureLock);
  *time = m_lastStop;
  return S_OK;
}

STDMETHODIMP CThumbnailsFilter::IsComplete() {
  CAutoLock lock(&m_filterLock);
  return m_pin && m_pin->CompleteNotified() ? S_OK : S_FALSE;
}
