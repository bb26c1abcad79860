#include "CVideoRenderer.h"

#include <cstring>

#include "MediaFormats.h"

namespace {
constexpr LONG kTrue = -1;  // OATRUE
constexpr LONG kFalse = 0;  // OAFALSE
}  // namespace

CUnknown* WINAPI CVideoRenderer::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) { return new CVideoRenderer(pUnk, phr); }

CVideoRenderer::CVideoRenderer(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseRenderer(CLSID_VideoRenderer, L"Video Renderer", pUnk, phr) {}

STDMETHODIMP CVideoRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IVideoWindow) return GetInterface(static_cast<IVideoWindow*>(this), ppv);
  return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CVideoRenderer::CheckMediaType(const CMediaType* pmt) {
  mcmedia::PixelLayout layout;
  int width = 0, height = 0;
  return sysfilters::UncompressedVideoOfType(*pmt, &layout, &width, &height, nullptr) ? S_OK
                                                                                       : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CVideoRenderer::SetMediaType(const CMediaType* pmt) {
  mcmedia::PixelLayout layout;
  int width = 0, height = 0;
  if (!sysfilters::UncompressedVideoOfType(*pmt, &layout, &width, &height, nullptr)) return VFW_E_TYPE_NOT_ACCEPTED;
  std::lock_guard<std::mutex> lock(m_windowLock);
  m_videoWidth = width;
  m_videoHeight = height;
  // The window takes the picture's size unless the application chose one.
  if (!m_sizeSet) {
    m_width = width;
    m_height = height;
  }
  return S_OK;
}

HRESULT CVideoRenderer::DoRenderSample(IMediaSample* pSample) {
  BYTE* data = nullptr;
  HRESULT hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  const long length = pSample->GetActualDataLength();
  std::lock_guard<std::mutex> lock(m_pictureLock);
  m_picture.assign(data, data + length);
  return S_OK;
}

std::vector<uint8_t> CVideoRenderer::LastPicture() {
  std::lock_guard<std::mutex> lock(m_pictureLock);
  return m_picture;
}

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
  std::lock_guard<std::mutex> lock(m_windowLock);
  m_caption = strCaption ? strCaption : L"";
  return S_OK;
}

STDMETHODIMP CVideoRenderer::get_Caption(BSTR* strCaption) {
  if (!strCaption) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *strCaption = SysAllocString(m_caption.c_str());
  return *strCaption ? S_OK : E_OUTOFMEMORY;
}

#define MC_WINDOW_PROPERTY(Name, member)                        \
  STDMETHODIMP CVideoRenderer::put_##Name(LONG value) {         \
    std::lock_guard<std::mutex> lock(m_windowLock);             \
    member = value;                                             \
    return S_OK;                                                \
  }                                                             \
  STDMETHODIMP CVideoRenderer::get_##Name(LONG* pValue) {       \
    if (!pValue) return E_POINTER;                              \
    std::lock_guard<std::mutex> lock(m_windowLock);             \
    *pValue = member;                                           \
    return S_OK;                                                \
  }

MC_WINDOW_PROPERTY(WindowStyle, m_style)
MC_WINDOW_PROPERTY(WindowStyleEx, m_styleEx)
MC_WINDOW_PROPERTY(WindowState, m_windowState)
MC_WINDOW_PROPERTY(BackgroundPalette, m_backgroundPalette)
MC_WINDOW_PROPERTY(Left, m_left)
MC_WINDOW_PROPERTY(Top, m_top)
MC_WINDOW_PROPERTY(BorderColor, m_borderColor)
#undef MC_WINDOW_PROPERTY

STDMETHODIMP CVideoRenderer::put_AutoShow(LONG AutoShow) {
  if (AutoShow != kTrue && AutoShow != kFalse) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_windowLock);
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
  std::lock_guard<std::mutex> lock(m_windowLock);
  m_visible = Visible;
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
  std::lock_guard<std::mutex> lock(m_windowLock);
  m_width = Width;
  m_sizeSet = true;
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
  std::lock_guard<std::mutex> lock(m_windowLock);
  m_height = Height;
  m_sizeSet = true;
  return S_OK;
}
STDMETHODIMP CVideoRenderer::get_Height(LONG* pHeight) {
  if (!pHeight) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *pHeight = m_height;
  return S_OK;
}

STDMETHODIMP CVideoRenderer::put_Owner(OAHWND Owner) {
  std::lock_guard<std::mutex> lock(m_windowLock);
  m_owner = Owner;
  return S_OK;
}
STDMETHODIMP CVideoRenderer::get_Owner(OAHWND* Owner) {
  if (!Owner) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_windowLock);
  *Owner = m_owner;
  return S_OK;
}
STDMETHODIMP CVideoRenderer::put_MessageDrain(OAHWND Drain) {
  std::lock_guard<std::mutex> lock(m_windowLock);
  m_drain = Drain;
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
  return S_OK;
}

// Without a window there is nothing to forward the message to.
STDMETHODIMP CVideoRenderer::NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) { return S_OK; }

STDMETHODIMP CVideoRenderer::SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) {
  if (Width < 0 || Height < 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_windowLock);
  m_left = Left;
  m_top = Top;
  m_width = Width;
  m_height = Height;
  m_sizeSet = true;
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
