/*
 * Shows the pictures reaching a DirectShow renderer in a window and answers the application's
 * IVideoWindow and IBasicVideo calls about it. SetMediaType stores the picture format and size;
 * DoRenderSample then keeps a copy of the sample and passes it to ShowPicture, which hands the
 * window a self-contained RGB picture. Window properties are plain members guarded by
 * m_windowLock, and UpdateWindow carries a snapshot of them to the window. m_pictureLock guards
 * the kept sample and m_convertLock the converter; no method here holds two of these locks at
 * once, and m_windowLock must be free before UpdateWindow is called.
 */
#include "CVideoRenderer.h"

#include <cstring>

#include <DirectShow/AmVideo.h>
#include <DirectShow/EvCode.h>

#include "CVideoWindow.h"
#include "MediaFormats.h"

namespace {
// Automation booleans use -1 for true. The setters below compare with these two values exactly, so
// the Win32 TRUE, which is 1, is answered with E_INVALIDARG.
constexpr LONG kTrue = -1;  // OATRUE
constexpr LONG kFalse = 0;  // OAFALSE
}  // namespace

CUnknown* WINAPI CVideoRenderer::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) { return new CVideoRenderer(pUnk, phr); }

// The callback given to the window runs when the user closes it: the filter records that it is
// hidden, then tells the graph. It uses m_windowLock and m_visible, so the destructor resets
// m_window explicitly while those members still exist.
CVideoRenderer::CVideoRenderer(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseRenderer(CLSID_VideoRenderer, L"Video Renderer", pUnk, phr),
      m_window(std::make_unique<CVideoWindow>([this] {
        {
          std::lock_guard<std::mutex> lock(m_windowLock);
          m_visible = kFalse;
        }
        // Sent after the lock is released, so that whatever handles the event can call back into
        // the window properties without blocking on m_windowLock.
        NotifyEvent(EC_USERABORT, 0, 0);
      })) {}

// The window and its thread go with the filter.
CVideoRenderer::~CVideoRenderer() { m_window.reset(); }

// Decides whether a type can be shown and yields its layout and positive size. The outputs count
// only when it returns true, since layout may already be written on a path that ends in false.
bool CVideoRenderer::AcceptedVideo(const CMediaType& mt, mcmedia::PixelLayout* layout, int* width,
                                   int* height) const {
  if (sysfilters::UncompressedVideoOfType(mt, layout, width, height, nullptr)) return true;
  // Top-down RGB (a negative height) is drawn as it is.
  if (!sysfilters::LayoutOfSubtype(mt.subtype, layout)) return false;
  if (*layout != mcmedia::PixelLayout::RGB32 && *layout != mcmedia::PixelLayout::RGB24) return false;
  // The format type, block size and pointer are checked before the cast, because the header is
  // read straight from the format block.
  if (mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER) || !mt.pbFormat) return false;
  const auto& bih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
  // Only top-down pictures are left for this branch, so a height of zero or more is refused here.
  // A 640 by -480 header passes and is reported as 640 by 480. The bit depth must also agree with
  // the one the subtype implies.
  if (bih.biHeight >= 0 || bih.biWidth <= 0 || bih.biBitCount != mcmedia::PixelLayoutBits(*layout)) return false;
  *width = bih.biWidth;
  *height = -bih.biHeight;
  return true;
}

// Copies the properties under the lock so that the window gets a consistent set. The mutex is not
// recursive, so a caller already holding m_windowLock would deadlock here.
VideoWindowSettings CVideoRenderer::WindowSettings() {
  std::lock_guard<std::mutex> lock(m_windowLock);
  VideoWindowSettings s;
  s.caption = m_caption;
  s.style = m_style;
  s.styleEx = m_styleEx;
  s.visible = m_visible == kTrue;
  s.left = m_left;
  s.top = m_top;
  s.width = m_width;
  s.height = m_height;
  // True until a caller chooses a width or height. From then on m_sizeSet stays true, as no method
  // here clears it.
  s.fitClient = !m_sizeSet;
  s.owner = reinterpret_cast<HWND>(m_owner);
  s.drain = reinterpret_cast<HWND>(m_drain);
  s.border = static_cast<COLORREF>(m_borderColor);
  return s;
}

void CVideoRenderer::UpdateWindow() { m_window->Apply(WindowSettings()); }

HRESULT CVideoRenderer::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseRenderer::CompleteConnect(pReceivePin);
  // The base class goes first, so a refused connection creates no window.
  if (FAILED(hr)) return hr;
  m_window->Create(WindowSettings());
  return S_OK;
}

STDMETHODIMP CVideoRenderer::Pause() {
  HRESULT hr = CBaseRenderer::Pause();
  bool show = false;
  {
    std::lock_guard<std::mutex> lock(m_windowLock);
    // A success code is enough: S_FALSE, which a renderer commonly returns while it waits for its
    // first picture, also shows the window. Since closing the window sets m_visible to false, the
    // next Pause or Run brings it back unless AutoShow is off.
    if (SUCCEEDED(hr) && m_connected && m_autoShow == kTrue && m_visible != kTrue) {
      m_visible = kTrue;
      show = true;
    }
  }
  if (show) UpdateWindow();
  return hr;
}

STDMETHODIMP CVideoRenderer::Run(REFERENCE_TIME StartTime) {
  HRESULT hr = CBaseRenderer::Run(StartTime);
  bool show = false;
  {
    std::lock_guard<std::mutex> lock(m_windowLock);
    // Repeats the test of Pause because the window may have been closed or hidden, or AutoShow
    // switched on, between the two calls. If it is already visible nothing is applied again.
    if (SUCCEEDED(hr) && m_connected && m_autoShow == kTrue && m_visible != kTrue) {
      m_visible = kTrue;
      show = true;
    }
  }
  if (show) UpdateWindow();
  return hr;
}

// The picture as StretchDIBits takes it, drawn into the window with the rectangles of IBasicVideo.
void CVideoRenderer::ShowPicture(const BYTE* data, long length) {
  if (!m_window->Available()) return;
  // The picture owns its header and bits, so the window can go on drawing it after the media
  // sample has gone back to its allocator.
  auto picture = std::make_shared<VideoPicture>();
  mcmedia::PixelLayout layout;
  {
    // Everything the drawing depends on is copied in one locked step. The slow copy or conversion
    // below then runs without holding up the property calls.
    std::lock_guard<std::mutex> lock(m_windowLock);
    if (!m_connected || m_header.size() < sizeof(BITMAPINFOHEADER)) return;
    std::memcpy(&picture->header, m_header.data(), sizeof(BITMAPINFOHEADER));
    picture->source = m_source;
    picture->destination = m_destination;
    picture->defaultDestination = m_defaultDestination;
    layout = m_layout;
  }
  // A reference into the picture, not a copy: the changes to h below are what the window receives,
  // so they must come before the picture is moved away.
  BITMAPINFOHEADER& h = picture->header;
  const int width = h.biWidth;
  const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (layout == mcmedia::PixelLayout::RGB32 || layout == mcmedia::PixelLayout::RGB24) {
    const size_t needed = mcmedia::PixelLayoutImageSize(layout, width, height);
    // The sign is tested before the cast, since -1 would turn into a huge size_t and pass the
    // comparison. A sample shorter than the picture is dropped: 640 by 480 in RGB32 needs 640 *
    // 480 * 4 = 1,228,800 bytes. Bytes beyond that are not copied.
    if (length < 0 || static_cast<size_t>(length) < needed) return;
    picture->bits.assign(data, data + needed);
  } else {
    // The converter is a shared member, so only one conversion may run at a time. A failed
    // conversion leaves the previous picture in the window.
    std::lock_guard<std::mutex> lock(m_convertLock);
    if (!m_converter.Convert(layout, data, static_cast<size_t>(length), mcmedia::PixelLayout::RGB32, width, height,
                             picture->bits)
             .ok())
      return;
  }
  // Converted bits no longer match the incoming header, so height and depth are rewritten for
  // RGB32. RGB input keeps its own header, and with it the negative height that marks a top-down
  // picture.
  if (layout != mcmedia::PixelLayout::RGB32 && layout != mcmedia::PixelLayout::RGB24) {
    h.biHeight = height;
    h.biBitCount = 32;
  }
  // For YUV input this field still holds the source format's code, which would misdescribe the
  // converted bits.
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(picture->bits.size());
  m_window->Present(std::move(picture));
}

STDMETHODIMP CVideoRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The cast selects the base subobject whose method table belongs to the requested interface; the
  // class has several bases, so they are not interchangeable.
  if (riid == IID_IVideoWindow) return GetInterface(static_cast<IVideoWindow*>(this), ppv);
  if (riid == IID_IBasicVideo) return GetInterface(static_cast<IBasicVideo*>(this), ppv);
  return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

// Uses the same test as SetMediaType, so a type agreed to during negotiation is not turned down
// when it is set.
HRESULT CVideoRenderer::CheckMediaType(const CMediaType* pmt) {
  mcmedia::PixelLayout layout;
  int width = 0, height = 0;
  return AcceptedVideo(*pmt, &layout, &width, &height) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CVideoRenderer::SetMediaType(const CMediaType* pmt) {
  mcmedia::PixelLayout layout;
  int width = 0, height = 0;
  // Tested before any member is written, so a refused type leaves the earlier format in force.
  if (!AcceptedVideo(*pmt, &layout, &width, &height)) return VFW_E_TYPE_NOT_ACCEPTED;
  std::lock_guard<std::mutex> lock(m_windowLock);
  m_layout = layout;
  m_videoWidth = width;
  m_videoHeight = height;
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->Format());
  // The flag is raised here and lowered in BreakConnect. The IBasicVideo getters for frame time,
  // rates and video size depend on it.
  m_connected = true;
  m_frameTime = vih->AvgTimePerFrame;
  m_bitRate = vih->dwBitRate;
  m_bitErrorRate = vih->dwBitErrorRate;
  // Just the fixed header is kept, without any colour table or masks behind it. ShowPicture and
  // GetCurrentImage count on this size.
  m_header.assign(reinterpret_cast<const uint8_t*>(&vih->bmiHeader),
                  reinterpret_cast<const uint8_t*>(&vih->bmiHeader) + sizeof(BITMAPINFOHEADER));
  // Default rectangles follow every new picture size, while those set by the application survive a
  // change of type.
  if (m_defaultSource) m_source = RECT{0, 0, width, height};
  if (m_defaultDestination) m_destination = RECT{0, 0, width, height};
  // The window takes the picture's size unless the application chose one.
  if (!m_sizeSet) {
    m_width = width;
    m_height = height;
  }
  return S_OK;
}

HRESULT CVideoRenderer::BreakConnect() {
  {
    std::lock_guard<std::mutex> lock(m_windowLock);
    // Cleared first, so that ShowPicture and GetCurrentImage turn back from here on. Sizes,
    // rectangles and window properties stay as they are for the next connection.
    m_connected = false;
  }
  {
    std::lock_guard<std::mutex> lock(m_pictureLock);
    m_picture.clear();
  }
  return CBaseRenderer::BreakConnect();
}

HRESULT CVideoRenderer::DoRenderSample(IMediaSample* pSample) {
  BYTE* data = nullptr;
  HRESULT hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  const long length = pSample->GetActualDataLength();
  {
    std::lock_guard<std::mutex> lock(m_pictureLock);
    // Kept in the format it arrived in, before any conversion, and even when no window is
    // available. The lock ends before ShowPicture, so a reader of the picture does not wait for
    // the drawing.
    m_picture.assign(data, data + length);
  }
  ShowPicture(data, length);
  return S_OK;
}

void CVideoRenderer::OnReceiveFirstSample(IMediaSample* pSample) {
  // Puts up the first picture as a still while the graph is paused. In any other state nothing is
  // drawn here, leaving the sample to the normal rendering path.
  if (m_State == State_Paused) DoRenderSample(pSample);
}

std::vector<uint8_t> CVideoRenderer::LastPicture() {
  // The caller gets its own copy, which is empty before the first sample and after a disconnect.
  std::lock_guard<std::mutex> lock(m_pictureLock);
  return m_picture;
}

// No type information is offered and the name and invoke calls below are not implemented, so these
// interfaces are reached through their method tables and not by late binding.
STDMETHODIMP CVideoRenderer::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}
STDMETHODIMP CVideoRenderer::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP CVideoRenderer::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP CVideoRenderer::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

STDMETHODIMP CVideoRenderer::put_Caption(BSTR strCaption) {
  {
    std::lock_guard<std::mutex> lock(m_windowLock);
    // A null BSTR is by convention an empty string, and assigning a null pointer to the string
    // would be undefined.
    m_caption = strCaption ? strCaption : L"";
  }
  UpdateWindow();
  return S_OK;
}

STDMETHODIMP CVideoRenderer::get_Caption(BSTR* strCaption) {
  if (!strCaption) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *strCaption = SysAllocString(m_caption.c_str());
  // The caller owns the returned string and frees it with SysFreeString.
  return *strCaption ? S_OK : E_OUTOFMEMORY;
}

// Generates a setter and getter for a LONG property that needs no range check. The inner braces
// release the lock before UpdateWindow, which takes it again. The getters answer the stored value
// and do not ask the window.
#define MC_WINDOW_PROPERTY(Name, member)                        \
  STDMETHODIMP CVideoRenderer::put_##Name(LONG value) {         \
    {                                                           \
      std::lock_guard<std::mutex> lock(m_windowLock);           \
      member = value;                                           \
    }                                                           \
    UpdateWindow();                                             \
    return S_OK;                                                \
  }                                                             \
  STDMETHODIMP CVideoRenderer::get_##Name(LONG* pValue) {       \
    if (!pValue) return E_POINTER;                              \
    std::lock_guard<std::mutex> lock(m_windowLock);             \
    *pValue = member;                                           \
    return S_OK;                                                \
  }

// Left and Top leave m_sizeSet alone, so a window that has only been moved still takes the size of
// the next picture type.
MC_WINDOW_PROPERTY(WindowStyleEx, m_styleEx)
MC_WINDOW_PROPERTY(WindowState, m_windowState)
MC_WINDOW_PROPERTY(BackgroundPalette, m_backgroundPalette)
MC_WINDOW_PROPERTY(Left, m_left)
MC_WINDOW_PROPERTY(Top, m_top)
MC_WINDOW_PROPERTY(BorderColor, m_borderColor)
#undef MC_WINDOW_PROPERTY

// Styles a video window cannot take.
STDMETHODIMP CVideoRenderer::put_WindowStyle(LONG value) {
  // One forbidden bit refuses the whole value and keeps the old style. WS_OVERLAPPEDWINDOW is
  // accepted; the same value with WS_MAXIMIZE added is not.
  if (value & (WS_DISABLED | WS_HSCROLL | WS_VSCROLL | WS_MAXIMIZE | WS_MINIMIZE)) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> lock(m_windowLock);
    m_style = value;
  }
  UpdateWindow();
  return S_OK;
}
STDMETHODIMP CVideoRenderer::get_WindowStyle(LONG* pValue) {
  if (!pValue) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *pValue = m_style;
  return S_OK;
}

STDMETHODIMP CVideoRenderer::put_AutoShow(LONG AutoShow) {
  if (AutoShow != kTrue && AutoShow != kFalse) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_windowLock);
  // The window is not updated, as the setting is only consulted by the next Pause or Run.
  m_autoShow = AutoShow;
  return S_OK;
}
STDMETHODIMP CVideoRenderer::get_AutoShow(LONG* AutoShow) {
  if (!AutoShow) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *AutoShow = m_autoShow;
  return S_OK;
}

STDMETHODIMP CVideoRenderer::put_Visible(LONG Visible) {
  if (Visible != kTrue && Visible != kFalse) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> lock(m_windowLock);
    m_visible = Visible;
  }
  UpdateWindow();
  return S_OK;
}
STDMETHODIMP CVideoRenderer::get_Visible(LONG* pVisible) {
  if (!pVisible) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *pVisible = m_visible;
  return S_OK;
}

STDMETHODIMP CVideoRenderer::put_Width(LONG Width) {
  if (Width < 0) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> lock(m_windowLock);
    m_width = Width;
    // Fixes both dimensions, not just this one. With a 640 by 480 picture, a width of 800 gives
    // 800 by 480, and a later 320 by 240 type leaves that unchanged.
    m_sizeSet = true;
  }
  UpdateWindow();
  return S_OK;
}
STDMETHODIMP CVideoRenderer::get_Width(LONG* pWidth) {
  if (!pWidth) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *pWidth = m_width;
  return S_OK;
}
STDMETHODIMP CVideoRenderer::put_Height(LONG Height) {
  if (Height < 0) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> lock(m_windowLock);
    m_height = Height;
    m_sizeSet = true;
  }
  UpdateWindow();
  return S_OK;
}
STDMETHODIMP CVideoRenderer::get_Height(LONG* pHeight) {
  if (!pHeight) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *pHeight = m_height;
  return S_OK;
}

STDMETHODIMP CVideoRenderer::put_Owner(OAHWND Owner) {
  {
    std::lock_guard<std::mutex> lock(m_windowLock);
    // Held as the automation integer and turned into an HWND in WindowSettings, where 0 becomes a
    // null handle.
    m_owner = Owner;
  }
  UpdateWindow();
  return S_OK;
}
STDMETHODIMP CVideoRenderer::get_Owner(OAHWND* Owner) {
  if (!Owner) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *Owner = m_owner;
  return S_OK;
}
STDMETHODIMP CVideoRenderer::put_MessageDrain(OAHWND Drain) {
  {
    std::lock_guard<std::mutex> lock(m_windowLock);
    m_drain = Drain;
  }
  UpdateWindow();
  return S_OK;
}
STDMETHODIMP CVideoRenderer::get_MessageDrain(OAHWND* Drain) {
  if (!Drain) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *Drain = m_drain;
  return S_OK;
}

STDMETHODIMP CVideoRenderer::get_FullScreenMode(LONG* FullScreenMode) {
  if (!FullScreenMode) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *FullScreenMode = m_fullScreen;
  return S_OK;
}
STDMETHODIMP CVideoRenderer::put_FullScreenMode(LONG FullScreenMode) {
  if (FullScreenMode != kTrue && FullScreenMode != kFalse) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_windowLock);
  m_fullScreen = FullScreenMode;
  return S_OK;
}

STDMETHODIMP CVideoRenderer::SetWindowForeground(LONG Focus) {
  if (Focus != kTrue && Focus != kFalse) return E_INVALIDARG;
  if (Focus == kTrue) m_window->BringToFront();
  return S_OK;
}

// The window repaints itself on its own thread; no owner message needs forwarding.
STDMETHODIMP CVideoRenderer::NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) { return S_OK; }

// Sets all four values under one lock and applies them once, where the separate setters would
// update the window four times and let readers see a half-changed position.
STDMETHODIMP CVideoRenderer::SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  if (Width < 0 || Height < 0) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> lock(m_windowLock);
    m_left = Left;
    m_top = Top;
    m_width = Width;
    m_height = Height;
    m_sizeSet = true;
  }
  UpdateWindow();
  return S_OK;
}

STDMETHODIMP CVideoRenderer::GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *pLeft = m_left;
  *pTop = m_top;
  *pWidth = m_width;
  *pHeight = m_height;
  return S_OK;
}

// Needs no connection and answers the stored picture size, which outlives a disconnect. The
// maximum size forwards here, so both are the same.
STDMETHODIMP CVideoRenderer::GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) {
  if (!pWidth || !pHeight) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *pWidth = m_videoWidth;
  *pHeight = m_videoHeight;
  return S_OK;
}

STDMETHODIMP CVideoRenderer::GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) {
  return GetMinIdealImageSize(pWidth, pHeight);
}

STDMETHODIMP CVideoRenderer::GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  return GetWindowPosition(pLeft, pTop, pWidth, pHeight);
}

STDMETHODIMP CVideoRenderer::HideCursor(LONG Hide) {
  if (Hide != kTrue && Hide != kFalse) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_windowLock);
  m_cursorHidden = Hide;
  return S_OK;
}

STDMETHODIMP CVideoRenderer::IsCursorHidden(LONG* CursorHidden) {
  if (!CursorHidden) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *CursorHidden = m_cursorHidden;
  return S_OK;
}

// ---- IBasicVideo ---------------------------------------------------------------------------------

#define MC_REQUIRE_CONNECTED \
  if (!m_connected) return VFW_E_NOT_CONNECTED

STDMETHODIMP CVideoRenderer::get_AvgTimePerFrame(REFTIME* pAvgTimePerFrame) {
  if (!pAvgTimePerFrame) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  // The macro contains a return. It has to stand after the lock, because m_connected is guarded by
  // it, and before the output is written. The stored frame time counts units of 100 ns: 400000 /
  // 10000000.0 gives 0.04 seconds.
  MC_REQUIRE_CONNECTED;
  *pAvgTimePerFrame = m_frameTime / 10000000.0;
  return S_OK;
}

STDMETHODIMP CVideoRenderer::get_BitRate(LONG* pBitRate) {
  if (!pBitRate) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  MC_REQUIRE_CONNECTED;
  *pBitRate = static_cast<LONG>(m_bitRate);
  return S_OK;
}

STDMETHODIMP CVideoRenderer::get_BitErrorRate(LONG* pBitErrorRate) {
  if (!pBitErrorRate) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  MC_REQUIRE_CONNECTED;
  *pBitErrorRate = static_cast<LONG>(m_bitErrorRate);
  return S_OK;
}

STDMETHODIMP CVideoRenderer::get_VideoWidth(LONG* pVideoWidth) {
  // The other dimension goes to a dummy, which leaves the null and connection checks to
  // GetVideoSize.
  LONG height = 0;
  return GetVideoSize(pVideoWidth, &height);
}

STDMETHODIMP CVideoRenderer::get_VideoHeight(LONG* pVideoHeight) {
  LONG width = 0;
  return GetVideoSize(&width, pVideoHeight);
}

STDMETHODIMP CVideoRenderer::GetVideoSize(LONG* pWidth, LONG* pHeight) {
  if (!pWidth || !pHeight) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  MC_REQUIRE_CONNECTED;
  *pWidth = m_videoWidth;
  *pHeight = m_videoHeight;
  return S_OK;
}

// The source rectangle must lie inside the picture.
HRESULT CVideoRenderer::SetSource(const RECT& r) {
  // The caller must hold m_windowLock. A rectangle must be non-empty and may touch the picture's
  // edge: in a picture 640 wide, left 600 with width 40 ends at 640 and passes, while width 41
  // ends at 641 and fails.
  if (!m_connected) return VFW_E_NOT_CONNECTED;
  if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top || r.right > m_videoWidth ||
      r.bottom > m_videoHeight)
    return E_INVALIDARG;
  m_source = r;
  // Derived from the values, so explicitly choosing the whole picture counts as the default and
  // follows the next change of size.
  m_defaultSource = r.left == 0 && r.top == 0 && r.right == m_videoWidth && r.bottom == m_videoHeight;
  return S_OK;
}

// Called with m_windowLock held. It needs no connection and sets no outer bounds, so the rectangle
// may extend past the window. Unlike the source, any explicit rectangle ends the default, even one
// equal to it. It takes effect with the next picture shown.
HRESULT CVideoRenderer::SetDestination(const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return E_INVALIDARG;
  m_destination = r;
  m_defaultDestination = false;
  return S_OK;
}

// The setter edits a copy and the checking function stores it only if valid, so a refused value
// changes nothing. A move shifts the far edge before the near one, since it needs the old near
// edge: for left 0 and right 320, SourceLeft 100 gives right 420, then left 100, still 320 wide. A
// source covering the full width cannot move until it is narrowed, so set the width first.
#define MC_RECT_PROPERTY(Name, rect, setter, field, assign)   \
  STDMETHODIMP CVideoRenderer::put_##Name(LONG value) {        \
    std::lock_guard<std::mutex> lock(m_windowLock);            \
    RECT r = rect;                                             \
    assign;                                                    \
    return setter(r);                                          \
  }                                                            \
  STDMETHODIMP CVideoRenderer::get_##Name(LONG* pValue) {      \
    if (!pValue) return E_POINTER;                             \
    std::lock_guard<std::mutex> lock(m_windowLock);            \
    *pValue = field;                                           \
    return S_OK;                                               \
  }

// Left and top move the rectangle; width and height resize it.
MC_RECT_PROPERTY(SourceLeft, m_source, SetSource, m_source.left,
                 (r.right += value - r.left, r.left = value))
MC_RECT_PROPERTY(SourceTop, m_source, SetSource, m_source.top, (r.bottom += value - r.top, r.top = value))
MC_RECT_PROPERTY(SourceWidth, m_source, SetSource, m_source.right - m_source.left, r.right = r.left + value)
MC_RECT_PROPERTY(SourceHeight, m_source, SetSource, m_source.bottom - m_source.top, r.bottom = r.top + value)
MC_RECT_PROPERTY(DestinationLeft, m_destination, SetDestination, m_destination.left,
                 (r.right += value - r.left, r.left = value))
MC_RECT_PROPERTY(DestinationTop, m_destination, SetDestination, m_destination.top,
                 (r.bottom += value - r.top, r.top = value))
MC_RECT_PROPERTY(DestinationWidth, m_destination, SetDestination, m_destination.right - m_destination.left,
                 r.right = r.left + value)
MC_RECT_PROPERTY(DestinationHeight, m_destination, SetDestination, m_destination.bottom - m_destination.top,
                 r.bottom = r.top + value)
#undef MC_RECT_PROPERTY

namespace {
// A rectangle as the left, top, width and height the position getters answer.
HRESULT PositionOf(const RECT& r, LONG* left, LONG* top, LONG* width, LONG* height) {
  *left = r.left;
  *top = r.top;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return S_OK;
}
}  // namespace

STDMETHODIMP CVideoRenderer::SetSourcePosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  std::lock_guard<std::mutex> lock(m_windowLock);
  // Checks the final rectangle only, so it avoids the ordering limits of the single setters. In a
  // 640 by 480 picture, moving from the full source to 320, 240, 320, 240 works in one call.
  return SetSource(RECT{Left, Top, Left + Width, Top + Height});
}

STDMETHODIMP CVideoRenderer::GetSourcePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  return PositionOf(m_source, pLeft, pTop, pWidth, pHeight);
}

STDMETHODIMP CVideoRenderer::SetDefaultSourcePosition() {
  std::lock_guard<std::mutex> lock(m_windowLock);
  m_source = RECT{0, 0, m_videoWidth, m_videoHeight};
  // Setting the flag, not just the rectangle, makes the source grow or shrink with the next media
  // type.
  m_defaultSource = true;
  return S_OK;
}

STDMETHODIMP CVideoRenderer::SetDestinationPosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  std::lock_guard<std::mutex> lock(m_windowLock);
  return SetDestination(RECT{Left, Top, Left + Width, Top + Height});
}

STDMETHODIMP CVideoRenderer::GetDestinationPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  return PositionOf(m_destination, pLeft, pTop, pWidth, pHeight);
}

// The default destination fills the window.
STDMETHODIMP CVideoRenderer::SetDefaultDestinationPosition() {
  std::lock_guard<std::mutex> lock(m_windowLock);
  // Computed once from the present window size: after a resize to 800 by 600 it becomes 0, 0, 800,
  // 600. Later resizes do not recompute it, but the flag set below travels with each picture to
  // the window.
  m_destination = RECT{0, 0, m_width, m_height};
  m_defaultDestination = true;
  return S_OK;
}

STDMETHODIMP CVideoRenderer::IsUsingDefaultSource() {
  std::lock_guard<std::mutex> lock(m_windowLock);
  // S_FALSE is a success code too, so callers must compare with S_OK and not use SUCCEEDED.
  return m_defaultSource ? S_OK : S_FALSE;
}

STDMETHODIMP CVideoRenderer::IsUsingDefaultDestination() {
  std::lock_guard<std::mutex> lock(m_windowLock);
  return m_defaultDestination ? S_OK : S_FALSE;
}

// The accepted formats are true colour or YUV: none has a palette.
STDMETHODIMP CVideoRenderer::GetVideoPaletteEntries(LONG, LONG, LONG* pRetrieved, LONG*) {
  if (pRetrieved) *pRetrieved = 0;
  return VFW_E_NO_PALETTE_AVAILABLE;
}

// Meant to be called twice: with a null image it reports the bytes needed, then it fills a buffer
// of that size. The result is the header followed by the last sample in its source format, which
// may be YUV. For 640 by 480 in RGB24 that is 40 + 921600 = 921640 bytes.
STDMETHODIMP CVideoRenderer::GetCurrentImage(LONG* pBufferSize, LONG* pDIBImage) {
  if (!pBufferSize) return E_POINTER;
  std::vector<uint8_t> header;
  {
    std::lock_guard<std::mutex> lock(m_windowLock);
    if (!m_connected) return VFW_E_NOT_CONNECTED;
    // Copied so that the window lock is released before the picture lock is taken, keeping the two
    // from being nested.
    header = m_header;
  }
  std::lock_guard<std::mutex> lock(m_pictureLock);
  if (m_picture.empty()) return E_UNEXPECTED;
  const size_t needed = header.size() + m_picture.size();
  // Keeps the size within a LONG, so the casts below cannot turn it negative.
  if (needed > 0x7FFFFFFF) return E_OUTOFMEMORY;
  if (!pDIBImage) {
    *pBufferSize = static_cast<LONG>(needed);
    return S_OK;
  }
  // Checked again on the second call because a new sample may have replaced the picture in
  // between. The sizes are in bytes although the buffer is typed as LONG.
  if (*pBufferSize < static_cast<LONG>(needed)) return E_OUTOFMEMORY;
  auto* out = reinterpret_cast<uint8_t*>(pDIBImage);
  std::memcpy(out, header.data(), header.size());
  auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(out);
  // The stored header keeps whatever size the media type declared, and uncompressed RGB may
  // declare 0, so the copy is given the real byte count.
  bih->biSizeImage = static_cast<DWORD>(m_picture.size());
  std::memcpy(out + header.size(), m_picture.data(), m_picture.size());
  *pBufferSize = static_cast<LONG>(needed);
  return S_OK;
}
#undef MC_REQUIRE_CONNECTED
