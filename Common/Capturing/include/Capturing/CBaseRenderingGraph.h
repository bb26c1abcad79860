// The source side of every recording graph: the renderer's frames (copied from the render texture
// into a small pool of system-memory surfaces and queued) and the mixed sound (queued buffers) are
// handed to the filter library's Direct3D video source and audio source when they ask for them.
// A subclass builds its encoders and writer in BuildGraph after BuildSource. A hidden window takes
// the graph's events and reports a failing graph to the owner window as WM_GRAPH_ERROR.
#pragma once

#include <Capturing/CDataProvider.h>
#include <Capturing/CDirect3DSourceFiller.h>
#include <Capturing/DSFilterGraphBase.h>
#include <MediaRuntime/CDirect3DBufferedSurface.h>
#include <MediaRuntime/CMemoryBuffer.h>
#include <MediaRuntime/CQueueBase.h>
#include <MediaRuntime/IDirect3DProvider.h>
#include <OgreRenderTargetListener.h>
#include <Runtime/SeriallizeBase.h>
#include <User/WinUser.h>

#include <atomic>

class COptions;

// Sent to the owner window when the running graph aborts: wParam the HRESULT, lParam the graph.
constexpr UINT WM_GRAPH_ERROR = 1176;

class CBaseRenderingGraph : public DSFilterGraphBase,
                            public CDirect3DSourceFiller,
                            public CDataProvider,
                            public CSeriallizeBase,
                            public Ogre::RenderTargetListener {
 public:
  // provider: the renderer's, not released here.
  explicit CBaseRenderingGraph(IDirect3DProvider* provider);
  ~CBaseRenderingGraph() override;

  HRESULT FreeGraph() override;
  HRESULT Run() override { return Start(); }
  // Drains the queues (bounded), ends the sources' streams, waits (bounded) for the graph to
  // complete so that encoders hand over what they hold, then stops and tears the graph down.
  HRESULT Stop() override;
  // Makes the source filters; their output pins go to the caller with a reference (audio only with sound).
  virtual HRESULT BuildSource(IPin** videoPin, IPin** audioPin);
  // Project persistence of the output settings; the base keeps nothing.
  virtual HRESULT Save(LPCWSTR projectPath, IXMLDOMDocument* document, IXMLDOMElement* element);
  virtual HRESULT Load(LPCWSTR projectPath, IXMLDOMElement* element);

  // Empties both queues and runs the graph, building it first.
  virtual HRESULT Start();
  // Copies the frame just rendered into "RttTex".
  void postRenderTargetUpdate(const Ogre::RenderTargetEvent& evt) override;
  // Copies one rendered picture (a render target or any surface) into the frame queue.
  HRESULT CopyRenderTarget(IDirect3DSurface9* source);
  // Takes one mixed buffer; the caller's reference passes to the graph.
  void DeliverAudio(CMemoryBuffer* unit);

  STDMETHODIMP FillSurface(IDirect3DSurface9* surface) override;
  STDMETHODIMP GetAudioData(BYTE** buffer, LONG* size) override;

  void SetFrameRate(int framesPerSecond);
  void SetExternalSync(int flag);
  void SetAudioFormat(const WAVEFORMATEX* format);
  void SetOptions(COptions* options) { m_options = options; }
  COptions* GetOptions() const { return m_options; }
  void SetSize(int width, int height);
  void SetAvgFrameTime(LONGLONG frameTime);
  void SetAudio(BOOL audio) { m_audio = audio; }
  // The window that gets WM_GRAPH_ERROR.
  void SetOwner(HWND owner) { m_owner = owner; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  LONGLONG GetAvgFrameTime() const { return m_frameTime; }
  HWND GetEventWindow() const { return m_eventWindow; }
  LPCWSTR GetEventClassName() const { return m_className; }

  // Frames on the media time line: every rendered frame is recorded (none is passed over at the start),
  // and at a fixed rate each is stamped at the first picture time at or after its media time, the one
  // before it repeated up to there (the video source is not paced by the graph clock then).
  void SetTimedFrames(BOOL timed);
  // The media time of the next rendered frame, from the start of the recording (100 ns units).
  void SetFrameMediaTime(LONGLONG time) { m_frameMediaTime = time; }
  // Where the pictures queued so far end, and how much sound was handed over (both 100 ns units).
  LONGLONG GetVideoEnd() const { return m_videoEnd; }
  LONGLONG GetAudioDelivered() const;
  // The sound beyond this time (100 ns units) is not recorded; negative: no end.
  void SetAudioEnd(LONGLONG time);

 protected:
  // Stops a graph that is still running when it goes: the sources stop waiting for frames and
  // sound first, so that their streaming threads can end.
  void StopRunningGraph();
  // The same picture, filled by a callback: used for render targets that are not surfaces.
  template <typename Fill>
  HRESULT CopyFrame(Fill fill);
  // Called on the video source's thread when the first picture has gone to the graph and the next is asked for.
  virtual void OnFirstPictureDelivered() {}
  // Pictures handed to the video source since the start.
  LONGLONG GetPicturesDelivered() const { return m_picturesOut; }

  IDirect3DProvider* m_provider;
  COptions* m_options;
  DSFilterBase* m_videoSource;
  DSFilterBase* m_audioSource;
  int m_width;
  int m_height;
  LONGLONG m_frameTime;
  CRITICAL_SECTION m_videoLock;
  CRITICAL_SECTION m_audioLock;
  CQueueIUnknown<CMemoryBuffer>* m_audioQueue;
  WAVEFORMATEX* m_audioFormat;
  HANDLE m_stopEvent;
  std::atomic<BOOL> m_firstFrame;
  std::atomic<int> m_sync;
  BOOL m_audio;
  std::atomic<BOOL> m_stopping;
  int m_formatCode;
  CDirect3DSurfaceAllocator* m_pool;
  CQueueIUnknown<CDirect3DBufferedSurface>* m_frames;

 private:
  void CreateEventWindow();
  void ResetTimes();
  // Fills the next picture slot of a timed, fixed-rate recording.
  HRESULT FillTimedSlot(IDirect3DSurface9* surface);
  HRESULT FillNext(IDirect3DSurface9* surface);
  static LRESULT CALLBACK OnGraphNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND m_owner;
  HWND m_eventWindow;
  ATOM m_classAtom;
  WCHAR m_className[50];
  // The frame handed over last, handed over again while no new one is queued (not synchronised).
  CDirect3DBufferedSurface* m_lastFrame;
  // The audio buffer being handed over, with the bytes already given; guarded by its own lock, since
  // a synchronised delivery waits for room under the audio lock.
  CRITICAL_SECTION m_pendingLock;
  CMemoryBuffer* m_pendingAudio;
  ULONG m_pendingOffset;
  std::atomic<BOOL> m_timed{FALSE};
  std::atomic<LONGLONG> m_picturesOut{0};
  std::atomic<LONGLONG> m_frameMediaTime{0};
  std::atomic<LONGLONG> m_videoEnd{0};
  std::atomic<LONGLONG> m_audioBytesIn{0};
  // Under the pending lock: bytes handed to the audio source, and the most it may get (-1: no end).
  LONGLONG m_audioBytesOut = 0;
  LONGLONG m_audioLimit = -1;
  // The picture slot the video source fills next (timed, fixed rate).
  LONGLONG m_nextSlot = 0;
};
