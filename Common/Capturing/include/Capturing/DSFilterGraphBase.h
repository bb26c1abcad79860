// Base of every media graph of the program: one filter graph manager and its control interfaces.
// A subclass builds its filter chain in BuildGraph (calling this base version first and ending with
// AttachControls) and releases its own filters in FreeGraph. Run and Pause build on demand; Stop
// stops and tears the graph down. The windows, the visible and mute flags and the volume survive
// rebuilding. No lock: the owner serialises the calls.
#pragma once

#include <Capturing/DSFilterBase.h>
#include <DirectShow/Control.h>

// Graph events posted to the notify window; lParam is the graph.
constexpr UINT WM_GRAPH_NOTIFY = 1280;

class DSFilterGraphBase {
 public:
  DSFilterGraphBase();
  DSFilterGraphBase(const DSFilterGraphBase&) = delete;
  DSFilterGraphBase& operator=(const DSFilterGraphBase&) = delete;

  // Frees the graph and creates a new, empty filter graph manager.
  virtual HRESULT BuildGraph();
  // Releases the control interfaces and the graph manager.
  virtual HRESULT FreeGraph();
  // Makes the video window a child filling the owner window; shows or hides it by the visible flag.
  virtual HRESULT SetupVideoWindow();
  // Queries the control interfaces after a build and connects the notify window and the volume.
  virtual HRESULT AttachControls();
  // Drains the pending events: 0 nothing of note, 1 completed, a failure when the graph aborted.
  virtual HRESULT CheckEvents();
  // Waits for one event; true when it was EC_STEP_COMPLETE.
  virtual bool WaitStepEvent();
  // Volume in hundredths of a decibel (0 is full volume).
  virtual void SetVolume(long volume);
  virtual void SetMute(bool mute);
  virtual bool HasAudio();
  // Media times in 100 ns; -1 when unknown.
  virtual LONGLONG GetPosition();
  virtual void SetPosition(LONGLONG position);
  virtual LONGLONG GetDuration();
  virtual HRESULT Run();
  virtual HRESULT Stop();
  virtual HRESULT Pause();
  virtual ~DSFilterGraphBase();

  bool IsActive();
  bool IsPaused();
  // A new owning holder of the first filter with IVideoWindow, or null.
  DSFilterBase* FindVideoWindowFilter();

  void SetOwnerWindow(HWND window) { m_ownerWindow = window; }
  void SetNotifyWindow(HWND window) { m_notifyWindow = window; }
  void SetVisible(bool visible) { m_visible = visible; }
  HWND GetNotifyWindow() const { return m_notifyWindow; }
  long GetVolume() const { return m_volume; }
  bool IsMuted() const { return m_mute; }
  IGraphBuilder* GetGraph() const { return m_graph; }
  bool IsBuilt() const { return m_control != nullptr; }

 protected:
  void ApplyVolume();

  IGraphBuilder* m_graph;
  IMediaControl* m_control;
  IMediaEventEx* m_events;
  IVideoWindow* m_videoWindow;
  IBasicAudio* m_basicAudio;
  IBasicVideo* m_basicVideo;
  IMediaSeeking* m_seeking;
  HWND m_ownerWindow;
  HWND m_notifyWindow;
  bool m_visible;
  bool m_mute;
  long m_volume;
};
