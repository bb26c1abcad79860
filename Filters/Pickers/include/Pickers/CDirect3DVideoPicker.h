// Renderer that keeps the newest decoded pictures as Direct3D surfaces on a regular time grid
// until the program copies them out.
#pragma once

#include <DirectShow/BaseClasses/CBaseRenderer.h>
#include <MediaRuntime/CDirect3DBufferedSurface.h>
#include <MediaRuntime/CDirect3DProvider.h>
#include <MediaRuntime/CQueueBase.h>

#include "PickerInterfaces.h"

class CDirect3DVideoPicker;

// Keeps a typed pointer to its picker, whose private members it may use as a friend class.
class CDirect3DRendererInputPin : public CRendererInputPin {
 public:
  CDirect3DRendererInputPin(CDirect3DVideoPicker* picker, HRESULT* phr, LPCWSTR name);
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;

 private:
  CDirect3DVideoPicker* m_picker;
};

class CDirect3DVideoPicker : public CBaseRenderer,
                             public CDirect3DProvider,
                             public IDirect3DVideoPicker,
                             public IExternalSync {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CDirect3DVideoPicker(LPUNKNOWN outer, HRESULT* phr);
  ~CDirect3DVideoPicker() override;

  // Several bases bring their own IUnknown; this gives them one set of methods that forwards to
  // the owner, so an outer object's identity and count hold for all the interfaces.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // CBaseRenderer
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT Receive(IMediaSample* sample) override;
  // The base class requires this method; a picture isn't drawn here, since pictures wait in
  // m_queue until GetFrame is called.
  HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
  HRESULT CheckMediaType(const CMediaType* type) override;
  // Not an override but a new virtual hook, which accepts the segment unless a derived class
  // replaces it.
  virtual HRESULT OnNewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  // IDirect3DVideoPicker
  STDMETHODIMP GetFormat(VIDEOINFOHEADER** format) override;
  STDMETHODIMP GetFrame(IDirect3DSurface9* surface, REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  STDMETHODIMP_(D3DPOOL) GetSurfacePool() override;
  STDMETHODIMP SetSurfacePool(D3DPOOL pool) override;
  // Returns an HRESULT, not a BOOL: S_OK is zero, so a plain truth test would read the answer
  // backwards.
  STDMETHODIMP HasFrame() override;
  STDMETHODIMP SetNotifyWindow(HWND window, UINT message, LONG parameter) override;
  STDMETHODIMP SetAvgTimePerFrame(REFERENCE_TIME frameTime) override;
  STDMETHODIMP GetAvgTimePerFrame(REFERENCE_TIME* frameTime) override;
  STDMETHODIMP SetFlag(LONG flag) override;
  STDMETHODIMP GetFlag(LONG* flag) override;
  // IExternalSync
  STDMETHODIMP_(BYTE) GetSyncFlags() override;
  STDMETHODIMP SetSyncFlags(BYTE flags) override;
  STDMETHODIMP SetFrameEvent(HANDLE* event) override;

 private:
  friend class CDirect3DRendererInputPin;
  // Surfaces that leave the queue go back to the pool.
  class CSurfaceQueue : public CQueueIUnknown<CDirect3DBufferedSurface> {
   public:
    CSurfaceQueue() : CQueueIUnknown<CDirect3DBufferedSurface>(3) {}
  };

  void QueuePicture(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME stop);
  HRESULT CopySample(IMediaSample* sample, CDirect3DBufferedSurface* target);
  void WaitAfterQueue(BYTE flags);
  BOOL FrameEventSignalled(DWORD milliseconds, BOOL* noEvent);
  void ClearGrid();
  // Posts the notify message (wParam this picker, lParam the parameter) to a notify window that exists.
  void PostEndOfStream();
  // Polls without blocking, as the timeout is zero. The event must be a manual-reset one if
  // several checks are to see the same stop, because a successful wait resets an auto-reset event.
  BOOL Stopping() const { return WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0; }

  BYTE m_syncFlags = 0;
  HANDLE m_stopEvent = nullptr;
  HANDLE m_frameEvent = nullptr;
  CCritSec m_flagLock;
  CCritSec m_eventLock;
  CCritSec m_queueLock;
  // Has no initial value here, unlike its neighbours, so the constructor must set it before
  // GetSurfacePool can be answered.
  D3DPOOL m_surfacePoolType;
  CDirect3DSurfaceAllocator* m_pool = nullptr;
  CSurfaceQueue m_queue;
  volatile BOOL m_endOfStream = FALSE;
  HWND m_notifyWindow = nullptr;
  UINT m_notifyMessage = 0;
  LONG m_notifyParameter = 0;
  // The frame grid: advanced by the streaming thread, cleared by Stop, flushes and Pause.
  CCritSec m_gridLock;
  REFERENCE_TIME m_nextTime = -1;
  // Counted in units of 100 ns, like the other times here: 25 pictures a second make 400000.
  REFERENCE_TIME m_frameDuration = 0;
  REFERENCE_TIME m_drift = 0;
  // Kept apart from m_frameDuration and starting at -1 rather than 0, so the two must not be taken
  // for one another.
  REFERENCE_TIME m_configuredFrameTime = -1;
  BOOL m_frameTimeFlag = FALSE;
};
