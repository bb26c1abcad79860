// Automation-style control interfaces of the filter graph manager and renderers.
#pragma once

#include "StrmIf.h"

// Declares the interfaces through which an application drives a built graph: running and stopping
// it, collecting its events, seeking, and adjusting sound and picture. They derive from IDispatch,
// with IMediaEventEx doing so through IMediaEvent, so arguments keep to automation types such as
// LONG, BSTR and REFTIME, and handles travel as pointer-sized integers. A caller starts work
// through IMediaControl and learns of its outcome later, as events. The order of the pure virtual
// methods is the vtable layout behind each IID, so moving or inserting one breaks callers already
// built.
typedef LONG OAFilterState;

// {56A868B1-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IMediaControl, 0x56A868B1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IMediaControl : public IDispatch {
  STDMETHOD(Run)() = 0;
  STDMETHOD(Pause)() = 0;
  STDMETHOD(Stop)() = 0;
  // A state change can still be in progress after Run, Pause or Stop returns, so this waits up to
  // msTimeout milliseconds for it. The result has the values of FILTER_STATE, for example 2 for
  // State_Running.
  STDMETHOD(GetState)(LONG msTimeout, OAFilterState* pfs) = 0;
  STDMETHOD(RenderFile)(BSTR strFilename) = 0;
  // Hands back the new filter as IDispatch, whereas IGraphBuilder::AddSourceFilter gives an
  // IBaseFilter directly.
  STDMETHOD(AddSourceFilter)(BSTR strFilename, IDispatch** ppUnk) = 0;
  STDMETHOD(get_FilterCollection)(IDispatch** ppUnk) = 0;
  STDMETHOD(get_RegFilterCollection)(IDispatch** ppUnk) = 0;
  // Pauses the graph first so that data reaches the renderers, then stops it; after a seek on a
  // stopped graph this refreshes the picture.
  STDMETHOD(StopWhenReady)() = 0;
};

// {56A868B6-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IMediaEvent, 0x56A868B6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IMediaEvent : public IDispatch {
  // The handle arrives as an integer and must be cast back to HANDLE. It belongs to the graph, so
  // the caller must not close it.
  STDMETHOD(GetEventHandle)(OAEVENT* hEvent) = 0;
  // Depending on the code, the two parameters can carry strings or references, so pass the same
  // three values to FreeEventParams after each event fetched, or they leak.
  STDMETHOD(GetEvent)(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) = 0;
  STDMETHOD(WaitForCompletion)(LONG msTimeout, LONG* pEvCode) = 0;
  STDMETHOD(CancelDefaultHandling)(LONG lEvCode) = 0;
  STDMETHOD(RestoreDefaultHandling)(LONG lEvCode) = 0;
  STDMETHOD(FreeEventParams)(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;
};

#define AM_MEDIAEVENT_NONOTIFY 0x01

// {56A868C0-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IMediaEventEx, 0x56A868C0, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IMediaEventEx : public IMediaEvent {
  // One message can stand for several queued events, so the handler should call GetEvent with a
  // zero timeout until it fails. Pass a null window before destroying the old one.
  STDMETHOD(SetNotifyWindow)(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) = 0;
  STDMETHOD(SetNotifyFlags)(LONG lNoNotifyFlags) = 0;
  STDMETHOD(GetNotifyFlags)(LONG* lplNoNotifyFlags) = 0;
};

// {56A868B2-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IMediaPosition, 0x56A868B2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IMediaPosition : public IDispatch {
  STDMETHOD(get_Duration)(REFTIME* plength) = 0;
  STDMETHOD(put_CurrentPosition)(REFTIME llTime) = 0;
  STDMETHOD(get_CurrentPosition)(REFTIME* pllTime) = 0;
  STDMETHOD(get_StopTime)(REFTIME* pllTime) = 0;
  STDMETHOD(put_StopTime)(REFTIME llTime) = 0;
  STDMETHOD(get_PrerollTime)(REFTIME* pllTime) = 0;
  STDMETHOD(put_PrerollTime)(REFTIME llTime) = 0;
  STDMETHOD(put_Rate)(double dRate) = 0;
  STDMETHOD(get_Rate)(double* pdRate) = 0;
  // The answer comes through the LONG as an automation boolean (-1 or 0), so compare it with zero
  // and not with 1.
  STDMETHOD(CanSeekForward)(LONG* pCanSeekForward) = 0;
  STDMETHOD(CanSeekBackward)(LONG* pCanSeekBackward) = 0;
};

// {56A868B3-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IBasicAudio, 0x56A868B3, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IBasicAudio : public IDispatch {
  // Hundredths of a decibel from -10000 (silence) to 0 (full volume), so -600 is 6 dB quieter,
  // about half the amplitude.
  STDMETHOD(put_Volume)(LONG lVolume) = 0;
  STDMETHOD(get_Volume)(LONG* plVolume) = 0;
  // Runs from -10000 to 10000 with 0 in the centre; a negative value attenuates the right channel
  // and a positive one the left.
  STDMETHOD(put_Balance)(LONG lBalance) = 0;
  STDMETHOD(get_Balance)(LONG* plBalance) = 0;
};

// {56A868B4-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IVideoWindow, 0x56A868B4, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
struct IVideoWindow : public IDispatch {
  STDMETHOD(put_Caption)(BSTR strCaption) = 0;
  STDMETHOD(get_Caption)(BSTR* strCaption) = 0;
  STDMETHOD(put_WindowStyle)(LONG WindowStyle) = 0;
  STDMETHOD(get_WindowStyle)(LONG* WindowStyle) = 0;
  STDMETHOD(put_WindowStyleEx)(LONG WindowStyleEx) = 0;
  STDMETHOD(get_WindowStyleEx)(LONG* WindowStyleEx) = 0;
  STDMETHOD(put_AutoShow)(LONG AutoShow) = 0;
  STDMETHOD(get_AutoShow)(LONG* AutoShow) = 0;
  STDMETHOD(put_WindowState)(LONG WindowState) = 0;
  STDMETHOD(get_WindowState)(LONG* WindowState) = 0;
  STDMETHOD(put_BackgroundPalette)(LONG BackgroundPalette) = 0;
  STDMETHOD(get_BackgroundPalette)(LONG* pBackgroundPalette) = 0;
  STDMETHOD(put_Visible)(LONG Visible) = 0;
  STDMETHOD(get_Visible)(LONG* pVisible) = 0;
  STDMETHOD(put_Left)(LONG Left) = 0;
  STDMETHOD(get_Left)(LONG* pLeft) = 0;
  STDMETHOD(put_Width)(LONG Width) = 0;
  STDMETHOD(get_Width)(LONG* pWidth) = 0;
  STDMETHOD(put_Top)(LONG Top) = 0;
  STDMETHOD(get_Top)(LONG* pTop) = 0;
  STDMETHOD(put_Height)(LONG Height) = 0;
  STDMETHOD(get_Height)(LONG* pHeight) = 0;
  // Makes the video window a child of the given window. Set it back to null before the owner goes
  // away, or the video window is destroyed along with its parent.
  STDMETHOD(put_Owner)(OAHWND Owner) = 0;
  STDMETHOD(get_Owner)(OAHWND* Owner) = 0;
  // Mouse and keyboard messages that reach the video window are forwarded to this window, which
  // lets the application handle input over the picture.
  STDMETHOD(put_MessageDrain)(OAHWND Drain) = 0;
  STDMETHOD(get_MessageDrain)(OAHWND* Drain) = 0;
  STDMETHOD(get_BorderColor)(LONG* Color) = 0;
  STDMETHOD(put_BorderColor)(LONG Color) = 0;
  STDMETHOD(get_FullScreenMode)(LONG* FullScreenMode) = 0;
  STDMETHOD(put_FullScreenMode)(LONG FullScreenMode) = 0;
  STDMETHOD(SetWindowForeground)(LONG Focus) = 0;
  // Some messages go to top-level windows only, so the owner has to pass them on to a video window
  // that has become its child.
  STDMETHOD(NotifyOwnerMessage)(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) = 0;
  STDMETHOD(SetWindowPosition)(LONG Left, LONG Top, LONG Width, LONG Height) = 0;
  STDMETHOD(GetWindowPosition)(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;
  STDMETHOD(GetMinIdealImageSize)(LONG* pWidth, LONG* pHeight) = 0;
  STDMETHOD(GetMaxIdealImageSize)(LONG* pWidth, LONG* pHeight) = 0;
  STDMETHOD(GetRestorePosition)(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;
  STDMETHOD(HideCursor)(LONG HideCursor) = 0;
  STDMETHOD(IsCursorHidden)(LONG* CursorHidden) = 0;
};

// {56A868B5-0AD4-11CE-B03A-0020AF0BA770}
MC_INTERFACE_IID(IBasicVideo, 0x56A868B5, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// The source rectangle is measured in pixels of the video and the destination rectangle in the
// client area of the window; the picture is stretched from one to the other.
struct IBasicVideo : public IDispatch {
  // Seconds per frame, not frames per second: 25 frames per second reads as 0.04.
  STDMETHOD(get_AvgTimePerFrame)(REFTIME* pAvgTimePerFrame) = 0;
  STDMETHOD(get_BitRate)(LONG* pBitRate) = 0;
  STDMETHOD(get_BitErrorRate)(LONG* pBitErrorRate) = 0;
  STDMETHOD(get_VideoWidth)(LONG* pVideoWidth) = 0;
  STDMETHOD(get_VideoHeight)(LONG* pVideoHeight) = 0;
  STDMETHOD(put_SourceLeft)(LONG SourceLeft) = 0;
  STDMETHOD(get_SourceLeft)(LONG* pSourceLeft) = 0;
  STDMETHOD(put_SourceWidth)(LONG SourceWidth) = 0;
  STDMETHOD(get_SourceWidth)(LONG* pSourceWidth) = 0;
  STDMETHOD(put_SourceTop)(LONG SourceTop) = 0;
  STDMETHOD(get_SourceTop)(LONG* pSourceTop) = 0;
  STDMETHOD(put_SourceHeight)(LONG SourceHeight) = 0;
  STDMETHOD(get_SourceHeight)(LONG* pSourceHeight) = 0;
  STDMETHOD(put_DestinationLeft)(LONG DestinationLeft) = 0;
  STDMETHOD(get_DestinationLeft)(LONG* pDestinationLeft) = 0;
  STDMETHOD(put_DestinationWidth)(LONG DestinationWidth) = 0;
  STDMETHOD(get_DestinationWidth)(LONG* pDestinationWidth) = 0;
  STDMETHOD(put_DestinationTop)(LONG DestinationTop) = 0;
  STDMETHOD(get_DestinationTop)(LONG* pDestinationTop) = 0;
  STDMETHOD(put_DestinationHeight)(LONG DestinationHeight) = 0;
  STDMETHOD(get_DestinationHeight)(LONG* pDestinationHeight) = 0;
  STDMETHOD(SetSourcePosition)(LONG Left, LONG Top, LONG Width, LONG Height) = 0;
  STDMETHOD(GetSourcePosition)(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;
  STDMETHOD(SetDefaultSourcePosition)() = 0;
  STDMETHOD(SetDestinationPosition)(LONG Left, LONG Top, LONG Width, LONG Height) = 0;
  STDMETHOD(GetDestinationPosition)(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;
  STDMETHOD(SetDefaultDestinationPosition)() = 0;
  STDMETHOD(GetVideoSize)(LONG* pWidth, LONG* pHeight) = 0;
  STDMETHOD(GetVideoPaletteEntries)(LONG StartIndex, LONG Entries, LONG* pRetrieved, LONG* pPalette) = 0;
  // Meant to be called twice: a null pDIBImage only yields the needed byte count, then a buffer of
  // that size receives the bitmap header followed by the pixels.
  STDMETHOD(GetCurrentImage)(LONG* pBufferSize, LONG* pDIBImage) = 0;
  // The answer is the HRESULT itself, S_OK for yes and S_FALSE for no, so SUCCEEDED cannot tell
  // them apart.
  STDMETHOD(IsUsingDefaultSource)() = 0;
  STDMETHOD(IsUsingDefaultDestination)() = 0;
};
