/*
 * Passes the window, video and audio control calls made on a filter graph to a filter inside that
 * graph. A forwarding method wraps the call in a lambda, and the Forward template from the header
 * asks the lister for the current filters, queries them in order and runs the lambda on the first
 * one that answers. No setting is cached here, so a value read back comes from the filter itself,
 * and a filter added or removed between two calls can change who receives the second. The
 * IDispatch methods are the exception: they answer locally, without looking at the graph.
 */
#include "CGraphRendererControls.h"

// The lister is stored and not run here, so the object can be built while the graph is still
// empty. It must hold a callable, because calling an empty std::function throws, and whatever it
// captures must stay alive as long as this object does.
CGraphRendererControls::CGraphRendererControls(LPUNKNOWN pOuter, FilterLister lister)
    : CUnknown(L"Graph renderer controls", pOuter), m_lister(std::move(lister)) {}

// The answer does not depend on the graph's content: the three control interfaces are handed out
// even if no filter supports them, and the lack only shows as E_NOINTERFACE from a later call.
// Each cast picks the base whose vtable matches the requested id, so id and cast must be changed
// together. IDispatch is inherited once through each of the three interfaces, which would make a
// direct cast to it ambiguous, and a request for it goes on to CUnknown.
STDMETHODIMP CGraphRendererControls::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IVideoWindow) return GetInterface(static_cast<IVideoWindow*>(this), ppv);
  if (riid == IID_IBasicVideo) return GetInterface(static_cast<IBasicVideo*>(this), ppv);
  if (riid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// This single override fills the slot in all three inherited IDispatch bases. A count of 0 with
// S_OK tells automation clients that there is no type information to ask for, which agrees with
// GetTypeInfo below.
STDMETHODIMP CGraphRendererControls::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}
// The output is cleared before failing, so a caller that releases the pointer without looking at
// the result does not release a stale value. The index and locale are ignored.
STDMETHODIMP CGraphRendererControls::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}
// No name is looked up and the id array is left as the caller passed it, so its content means
// nothing after this result. Callers have to use the vtable methods directly.
STDMETHODIMP CGraphRendererControls::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
// Refuses late-bound calls before reading any argument. The result, exception and argument-error
// outputs are not written, so only the returned code may be used.
STDMETHODIMP CGraphRendererControls::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// clang-format off
STDMETHODIMP CGraphRendererControls::put_Caption(BSTR strCaption) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_Caption(strCaption); }); }
// The filter writes its string pointer straight into the caller's variable. By the COM rules for
// output strings the caller then owns the BSTR and frees it with SysFreeString; nothing is copied
// or freed on the way.
STDMETHODIMP CGraphRendererControls::get_Caption(BSTR* strCaption) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_Caption(strCaption); }); }
// The value is passed on as the full set of style bits and is not merged with the current ones. To
// change one bit, read the style with get_WindowStyle, alter it and write the whole value back.
STDMETHODIMP CGraphRendererControls::put_WindowStyle(LONG WindowStyle) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_WindowStyle(WindowStyle); }); }
STDMETHODIMP CGraphRendererControls::get_WindowStyle(LONG* WindowStyle) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_WindowStyle(WindowStyle); }); }
STDMETHODIMP CGraphRendererControls::put_WindowStyleEx(LONG WindowStyleEx) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_WindowStyleEx(WindowStyleEx); }); }
STDMETHODIMP CGraphRendererControls::get_WindowStyleEx(LONG* WindowStyleEx) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_WindowStyleEx(WindowStyleEx); }); }
// Nothing is remembered when no filter takes the call: it returns E_NOINTERFACE, and the setting
// is not replayed to a renderer that joins the graph later. The same holds for the other setters.
STDMETHODIMP CGraphRendererControls::put_AutoShow(LONG AutoShow) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_AutoShow(AutoShow); }); }
STDMETHODIMP CGraphRendererControls::get_AutoShow(LONG* AutoShow) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_AutoShow(AutoShow); }); }
STDMETHODIMP CGraphRendererControls::put_WindowState(LONG WindowState) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_WindowState(WindowState); }); }
STDMETHODIMP CGraphRendererControls::get_WindowState(LONG* WindowState) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_WindowState(WindowState); }); }
STDMETHODIMP CGraphRendererControls::put_BackgroundPalette(LONG BackgroundPalette) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_BackgroundPalette(BackgroundPalette); }); }
STDMETHODIMP CGraphRendererControls::get_BackgroundPalette(LONG* pBackgroundPalette) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_BackgroundPalette(pBackgroundPalette); }); }
// Automation booleans use -1 for true (OATRUE) and 0 for false (OAFALSE). The number is passed
// through without being normalised, so a caller should send -1 and not 1.
STDMETHODIMP CGraphRendererControls::put_Visible(LONG Visible) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_Visible(Visible); }); }
STDMETHODIMP CGraphRendererControls::get_Visible(LONG* pVisible) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_Visible(pVisible); }); }
// Left, Width, Top and Height each run their own search and their own call on the filter. Moving
// and resizing through them takes four separate changes, where SetWindowPosition does it in one.
STDMETHODIMP CGraphRendererControls::put_Left(LONG Left) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_Left(Left); }); }
STDMETHODIMP CGraphRendererControls::get_Left(LONG* pLeft) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_Left(pLeft); }); }
STDMETHODIMP CGraphRendererControls::put_Width(LONG Width) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_Width(Width); }); }
STDMETHODIMP CGraphRendererControls::get_Width(LONG* pWidth) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_Width(pWidth); }); }
STDMETHODIMP CGraphRendererControls::put_Top(LONG Top) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_Top(Top); }); }
STDMETHODIMP CGraphRendererControls::get_Top(LONG* pTop) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_Top(pTop); }); }
STDMETHODIMP CGraphRendererControls::put_Height(LONG Height) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_Height(Height); }); }
STDMETHODIMP CGraphRendererControls::get_Height(LONG* pHeight) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_Height(pHeight); }); }
// OAHWND is an integer as wide as a pointer. Keep that type along the whole path, since passing
// the handle through a LONG would narrow it in a 64-bit build.
STDMETHODIMP CGraphRendererControls::put_Owner(OAHWND Owner) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_Owner(Owner); }); }
STDMETHODIMP CGraphRendererControls::get_Owner(OAHWND* Owner) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_Owner(Owner); }); }
STDMETHODIMP CGraphRendererControls::put_MessageDrain(OAHWND Drain) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_MessageDrain(Drain); }); }
STDMETHODIMP CGraphRendererControls::get_MessageDrain(OAHWND* Drain) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_MessageDrain(Drain); }); }
STDMETHODIMP CGraphRendererControls::get_BorderColor(LONG* Color) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_BorderColor(Color); }); }
STDMETHODIMP CGraphRendererControls::put_BorderColor(LONG Color) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_BorderColor(Color); }); }
STDMETHODIMP CGraphRendererControls::get_FullScreenMode(LONG* FullScreenMode) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->get_FullScreenMode(FullScreenMode); }); }
// The filter's own result comes back unchanged. If it refuses the mode, that failure is final for
// this call and no later filter is tried.
STDMETHODIMP CGraphRendererControls::put_FullScreenMode(LONG FullScreenMode) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->put_FullScreenMode(FullScreenMode); }); }
STDMETHODIMP CGraphRendererControls::SetWindowForeground(LONG Focus) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->SetWindowForeground(Focus); }); }
// Both message parameters are pointer-sized and must stay so, because some window messages carry
// addresses in them. The message reaches one filter only, even when several offer IVideoWindow.
STDMETHODIMP CGraphRendererControls::NotifyOwnerMessage(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->NotifyOwnerMessage(hwnd, uMsg, wParam, lParam); }); }
// The last two values are a size and not the right and bottom edges: (100, 50, 640, 480) ends at x
// = 740 and y = 530. All four are LONGs, so the compiler will not notice a swapped pair.
STDMETHODIMP CGraphRendererControls::SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->SetWindowPosition(Left, Top, Width, Height); }); }
// The four outputs are filled by the filter alone. When none is found they keep their earlier
// content, so check the result before using them.
STDMETHODIMP CGraphRendererControls::GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->GetWindowPosition(pLeft, pTop, pWidth, pHeight); }); }
STDMETHODIMP CGraphRendererControls::GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->GetMinIdealImageSize(pWidth, pHeight); }); }
STDMETHODIMP CGraphRendererControls::GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->GetMaxIdealImageSize(pWidth, pHeight); }); }
STDMETHODIMP CGraphRendererControls::GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->GetRestorePosition(pLeft, pTop, pWidth, pHeight); }); }
STDMETHODIMP CGraphRendererControls::HideCursor(LONG HideCursor) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->HideCursor(HideCursor); }); }
// The answer is in *CursorHidden and not in the returned code: S_OK only says that the question
// was answered. IsUsingDefaultSource works the other way round.
STDMETHODIMP CGraphRendererControls::IsCursorHidden(LONG* CursorHidden) { return Forward<IVideoWindow>(IID_IVideoWindow, [&](IVideoWindow* p) { return p->IsCursorHidden(CursorHidden); }); }
// From here the search is for IBasicVideo. It is independent of the IVideoWindow search, so the
// two can end at different filters if one of them offers only one of the interfaces. REFTIME is a
// double in seconds, so 25 frames a second reads as 0.04.
STDMETHODIMP CGraphRendererControls::get_AvgTimePerFrame(REFTIME* pAvgTimePerFrame) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->get_AvgTimePerFrame(pAvgTimePerFrame); }); }
STDMETHODIMP CGraphRendererControls::get_BitRate(LONG* pBitRate) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->get_BitRate(pBitRate); }); }
STDMETHODIMP CGraphRendererControls::get_BitErrorRate(LONG* pBitErrorRate) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->get_BitErrorRate(pBitErrorRate); }); }
STDMETHODIMP CGraphRendererControls::get_VideoWidth(LONG* pVideoWidth) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->get_VideoWidth(pVideoWidth); }); }
STDMETHODIMP CGraphRendererControls::get_VideoHeight(LONG* pVideoHeight) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->get_VideoHeight(pVideoHeight); }); }
STDMETHODIMP CGraphRendererControls::put_SourceLeft(LONG SourceLeft) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->put_SourceLeft(SourceLeft); }); }
STDMETHODIMP CGraphRendererControls::get_SourceLeft(LONG* pSourceLeft) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->get_SourceLeft(pSourceLeft); }); }
STDMETHODIMP CGraphRendererControls::put_SourceWidth(LONG SourceWidth) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->put_SourceWidth(SourceWidth); }); }
STDMETHODIMP CGraphRendererControls::get_SourceWidth(LONG* pSourceWidth) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->get_SourceWidth(pSourceWidth); }); }
STDMETHODIMP CGraphRendererControls::put_SourceTop(LONG SourceTop) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->put_SourceTop(SourceTop); }); }
STDMETHODIMP CGraphRendererControls::get_SourceTop(LONG* pSourceTop) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->get_SourceTop(pSourceTop); }); }
STDMETHODIMP CGraphRendererControls::put_SourceHeight(LONG SourceHeight) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->put_SourceHeight(SourceHeight); }); }
STDMETHODIMP CGraphRendererControls::get_SourceHeight(LONG* pSourceHeight) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->get_SourceHeight(pSourceHeight); }); }
STDMETHODIMP CGraphRendererControls::put_DestinationLeft(LONG DestinationLeft) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->put_DestinationLeft(DestinationLeft); }); }
STDMETHODIMP CGraphRendererControls::get_DestinationLeft(LONG* pDestinationLeft) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->get_DestinationLeft(pDestinationLeft); }); }
STDMETHODIMP CGraphRendererControls::put_DestinationWidth(LONG DestinationWidth) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->put_DestinationWidth(DestinationWidth); }); }
STDMETHODIMP CGraphRendererControls::get_DestinationWidth(LONG* pDestinationWidth) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->get_DestinationWidth(pDestinationWidth); }); }
STDMETHODIMP CGraphRendererControls::put_DestinationTop(LONG DestinationTop) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->put_DestinationTop(DestinationTop); }); }
STDMETHODIMP CGraphRendererControls::get_DestinationTop(LONG* pDestinationTop) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->get_DestinationTop(pDestinationTop); }); }
STDMETHODIMP CGraphRendererControls::put_DestinationHeight(LONG DestinationHeight) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->put_DestinationHeight(DestinationHeight); }); }
STDMETHODIMP CGraphRendererControls::get_DestinationHeight(LONG* pDestinationHeight) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->get_DestinationHeight(pDestinationHeight); }); }
// The source rectangle picks a part of the video image and the destination rectangle says where in
// the window it is drawn. A source of (0, 0, 320, 240) with a destination of (0, 0, 640, 480)
// therefore shows that quarter of a 640 by 480 image at double size.
STDMETHODIMP CGraphRendererControls::SetSourcePosition(LONG Left, LONG Top, LONG Width, LONG Height) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->SetSourcePosition(Left, Top, Width, Height); }); }
STDMETHODIMP CGraphRendererControls::GetSourcePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->GetSourcePosition(pLeft, pTop, pWidth, pHeight); }); }
STDMETHODIMP CGraphRendererControls::SetDefaultSourcePosition() { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->SetDefaultSourcePosition(); }); }
STDMETHODIMP CGraphRendererControls::SetDestinationPosition(LONG Left, LONG Top, LONG Width, LONG Height) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->SetDestinationPosition(Left, Top, Width, Height); }); }
STDMETHODIMP CGraphRendererControls::GetDestinationPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->GetDestinationPosition(pLeft, pTop, pWidth, pHeight); }); }
STDMETHODIMP CGraphRendererControls::SetDefaultDestinationPosition() { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->SetDefaultDestinationPosition(); }); }
// Fetches both dimensions from one filter in one call. Using get_VideoWidth and get_VideoHeight
// instead makes two searches, between which the graph may change.
STDMETHODIMP CGraphRendererControls::GetVideoSize(LONG* pWidth, LONG* pHeight) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->GetVideoSize(pWidth, pHeight); }); }
STDMETHODIMP CGraphRendererControls::GetVideoPaletteEntries(LONG StartIndex, LONG Entries, LONG* pRetrieved, LONG* pPalette) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->GetVideoPaletteEntries(StartIndex, Entries, pRetrieved, pPalette); }); }
// Callers usually ask for the buffer size first, with a null image pointer, and then call again
// for the pixels. Each of these calls makes its own search, so they reach the same filter only
// while the graph's filters and their order stay the same.
STDMETHODIMP CGraphRendererControls::GetCurrentImage(LONG* pBufferSize, LONG* pDIBImage) { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->GetCurrentImage(pBufferSize, pDIBImage); }); }
// The answer is the returned code itself: S_OK for yes and S_FALSE for no. Both count as success,
// so SUCCEEDED cannot tell them apart, and E_NOINTERFACE means that no filter was there to ask.
STDMETHODIMP CGraphRendererControls::IsUsingDefaultSource() { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->IsUsingDefaultSource(); }); }
STDMETHODIMP CGraphRendererControls::IsUsingDefaultDestination() { return Forward<IBasicVideo>(IID_IBasicVideo, [&](IBasicVideo* p) { return p->IsUsingDefaultDestination(); }); }
// Volume is in hundredths of a decibel, from -10000 for silence to 0 for full level, so -600
// lowers the sound by 6 dB. The range is not checked here. With two audio renderers in the graph,
// only the first in the lister's order gets the change.
STDMETHODIMP CGraphRendererControls::put_Volume(LONG lVolume) { return Forward<IBasicAudio>(IID_IBasicAudio, [&](IBasicAudio* p) { return p->put_Volume(lVolume); }); }
STDMETHODIMP CGraphRendererControls::get_Volume(LONG* plVolume) { return Forward<IBasicAudio>(IID_IBasicAudio, [&](IBasicAudio* p) { return p->get_Volume(plVolume); }); }
// Runs from -10000 to 10000 with 0 as the centre, and is passed on without a range check.
STDMETHODIMP CGraphRendererControls::put_Balance(LONG lBalance) { return Forward<IBasicAudio>(IID_IBasicAudio, [&](IBasicAudio* p) { return p->put_Balance(lBalance); }); }
STDMETHODIMP CGraphRendererControls::get_Balance(LONG* plBalance) { return Forward<IBasicAudio>(IID_IBasicAudio, [&](IBasicAudio* p) { return p->get_Balance(plBalance); }); }
// clang-format on
