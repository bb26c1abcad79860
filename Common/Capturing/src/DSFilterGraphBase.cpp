/*
 * Manages a DirectShow filter graph: its control interfaces, video window, volume, events and
 * playback state. BuildGraph creates only the bare graph; AttachControls must follow once there is
 * a graph, since it fetches m_control and the optional interfaces. Run and Pause call BuildGraph
 * when m_control is null and fail if it is still null afterwards. Stop releases the whole graph,
 * so the next Run has to build again, while volume, mute and window settings survive in members.
 */
#include <Capturing/DSFilterGraphBase.h>

#include <User/WinUser.h>
#include <Win32/ProcessThreads.h>

namespace {

constexpr long kOaTrue = -1;
constexpr long kOaFalse = 0;
constexpr long kSilence = -10000;
// Run is retried every 50 ms while the graph answers S_FALSE, for at most this long.
constexpr int kRunRetries = 200;

// Takes the pointer by reference so that the member itself becomes null and a repeated FreeGraph
// skips it.
template <typename T>
void ReleaseAndClear(T*& pointer) {
  if (pointer) pointer->Release();
  pointer = nullptr;
}

}  // namespace

DSFilterGraphBase::DSFilterGraphBase()
    : m_graph(nullptr),
      m_control(nullptr),
      m_events(nullptr),
      m_videoWindow(nullptr),
      m_basicAudio(nullptr),
      m_basicVideo(nullptr),
      m_seeking(nullptr),
      m_ownerWindow(nullptr),
      m_notifyWindow(nullptr),
      m_visible(true),
      m_mute(false),
      m_volume(0) {}

HRESULT DSFilterGraphBase::BuildGraph() {
  try {
    // An earlier graph is released first, as its interface pointers would otherwise be overwritten
    // or refer to the old graph.
    FreeGraph();
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&m_graph));
    if (FAILED(hr)) {
      m_graph = nullptr;
      return hr;
    }
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT DSFilterGraphBase::FreeGraph() {
  // Notification is switched off before the interface goes, so the graph stops posting messages
  // that carry this object's address.
  if (m_events) m_events->SetNotifyWindow(0, 0, 0);
  ReleaseAndClear(m_events);
  if (m_videoWindow) {
    // Hidden before it loses its owner, so the video does not show up as a separate top-level
    // window.
    m_videoWindow->put_Visible(kOaFalse);
    m_videoWindow->put_Owner(0);
  }
  ReleaseAndClear(m_videoWindow);
  ReleaseAndClear(m_seeking);
  ReleaseAndClear(m_basicVideo);
  ReleaseAndClear(m_basicAudio);
  ReleaseAndClear(m_control);
  ReleaseAndClear(m_graph);
  return S_OK;
}

HRESULT DSFilterGraphBase::SetupVideoWindow() {
  if (!m_videoWindow) return S_OK;
  if (m_ownerWindow) {
    m_videoWindow->put_Owner(reinterpret_cast<OAHWND>(m_ownerWindow));
    m_videoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(m_ownerWindow));
    m_videoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
    RECT rect = {0, 0, 0, 0};
    GetClientRect(m_ownerWindow, &rect);
    // SetWindowPosition takes width and height; right and bottom serve as these because a client
    // rectangle starts at 0,0.
    m_videoWindow->SetWindowPosition(rect.left, rect.top, rect.right, rect.bottom);
  }
  const long show = m_visible ? kOaTrue : kOaFalse;
  m_videoWindow->put_AutoShow(show);
  return m_videoWindow->put_Visible(show);
}

HRESULT DSFilterGraphBase::AttachControls() {
  if (!m_graph) return E_FAIL;
  // Media control is the one required interface: without it the graph is freed. Missing video,
  // seeking or event interfaces just leave their members null.
  HRESULT hr = m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_control));
  if (FAILED(hr)) {
    m_control = nullptr;
    FreeGraph();
    return hr;
  }
  if (FAILED(m_graph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&m_basicVideo))))
    m_basicVideo = nullptr;
  if (FAILED(m_graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_seeking)))) m_seeking = nullptr;
  hr = m_graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_videoWindow));
  if (FAILED(hr)) m_videoWindow = nullptr;
  if (hr != E_NOINTERFACE && m_basicVideo) SetupVideoWindow();
  if (m_notifyWindow) {
    hr = m_graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_events));
    if (SUCCEEDED(hr)) {
      // The object's address travels with each WM_GRAPH_NOTIFY message as its instance data.
      hr = m_events->SetNotifyWindow(reinterpret_cast<OAHWND>(m_notifyWindow), WM_GRAPH_NOTIFY,
                                     reinterpret_cast<LONG_PTR>(this));
    } else {
      m_events = nullptr;
    }
  }
  ApplyVolume();
  return hr;
}

// Drains the event queue and returns 0 for nothing decisive, 1 for completion or a failing HRESULT
// for an abort. Each GetEvent waits up to 50 ms, so even an empty queue costs that long.
HRESULT DSFilterGraphBase::CheckEvents() {
  if (!m_events) return 0;
  LONG code = 0;
  LONG_PTR first = 0, second = 0;
  if (FAILED(m_events->GetEvent(&code, &first, &second, 50))) return 0;
  HRESULT result = 0;
  do {
    if (code == EC_ERRORABORT || code == EC_USERABORT) {
      // An abort whose parameter is not a failure code, for example 0, is reported as E_FAIL, so
      // an abort result is always negative. It also replaces a completion seen earlier.
      result = FAILED(static_cast<HRESULT>(first)) ? static_cast<HRESULT>(first) : E_FAIL;
    } else if (result == 0 && code == EC_COMPLETE) {
      // A completion or an abort already seen stays.
      result = 1;
    }
    // Event parameters can own resources such as strings, so each event fetched is freed, whatever
    // its code.
    m_events->FreeEventParams(code, first, second);
  } while (SUCCEEDED(m_events->GetEvent(&code, &first, &second, 50)));
  return result;
}

bool DSFilterGraphBase::WaitStepEvent() {
  if (!m_events) return false;
  LONG code = 0;
  LONG_PTR first = 0, second = 0;
  if (FAILED(m_events->GetEvent(&code, &first, &second, 5000))) return false;
  m_events->FreeEventParams(code, first, second);
  return code == EC_STEP_COMPLETE;
}

void DSFilterGraphBase::SetVolume(long volume) {
  m_volume = volume;
  // While muted the new volume is only stored; SetMute(false) applies it later.
  if (!m_mute) ApplyVolume();
}

void DSFilterGraphBase::SetMute(bool mute) {
  m_mute = mute;
  ApplyVolume();
}

// A graph built since the volume was set gets it as soon as it answers IBasicAudio.
void DSFilterGraphBase::ApplyVolume() {
  if (!m_basicAudio && m_graph &&
      FAILED(m_graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_basicAudio))))
    m_basicAudio = nullptr;
  if (m_basicAudio) m_basicAudio->put_Volume(m_mute ? kSilence : m_volume);
}

bool DSFilterGraphBase::HasAudio() {
  if (m_basicAudio) return true;
  if (!m_graph) return false;
  if (FAILED(m_graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_basicAudio)))) {
    m_basicAudio = nullptr;
    return false;
  }
  return m_basicAudio != nullptr;
}

LONGLONG DSFilterGraphBase::GetPosition() {
  LONGLONG position = 0;
  // -1 means the position is unknown, since 0 is a valid position.
  if (!m_seeking || FAILED(m_seeking->GetCurrentPosition(&position))) return -1;
  return position;
}

void DSFilterGraphBase::SetPosition(LONGLONG position) {
  if (!m_seeking) return;
  LONGLONG stop = 0;
  m_seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning);
}

LONGLONG DSFilterGraphBase::GetDuration() {
  if (!m_seeking) return -1;
  LONGLONG duration = 0;
  const HRESULT hr = m_seeking->GetDuration(&duration);
  // A graph that does not implement durations gives 0, whereas -1 stands for no seeking interface
  // or another error.
  if (hr == E_NOTIMPL) return 0;
  return FAILED(hr) ? -1 : duration;
}

HRESULT DSFilterGraphBase::Run() {
  if (!m_control) {
    const HRESULT hr = BuildGraph();
    if (hr != 0) return hr;
    if (!m_control) return E_FAIL;
  }
  ApplyVolume();
  HRESULT hr = m_control->Run();
  // S_FALSE means that the graph is still changing state. The sleeps add up to at most 200 * 50 ms
  // = 10 s, and S_FALSE is returned if that was not enough.
  for (int retry = 0; hr == S_FALSE && retry < kRunRetries; ++retry) {
    Sleep(50);
    hr = m_control->Run();
  }
  return hr;
}

HRESULT DSFilterGraphBase::Stop() {
  if (!m_control) return E_FAIL;
  m_control->Stop();
  return FreeGraph();
}

HRESULT DSFilterGraphBase::Pause() {
  if (!m_control) {
    const HRESULT hr = BuildGraph();
    if (hr != 0) return hr;
    if (!m_control) return E_FAIL;
  }
  return m_control->Pause();
}

DSFilterGraphBase::~DSFilterGraphBase() {
  if (m_control) {
    m_control->Stop();
    FreeGraph();
  }
  // Covers a graph that never got its control interface; after the branch above the pointers are
  // already null.
  DSFilterGraphBase::FreeGraph();
}

bool DSFilterGraphBase::IsActive() {
  if (!m_control) return false;
  OAFilterState state = State_Stopped;
  // A paused graph counts as active. GetState waits up to 50 ms for a pending transition.
  return SUCCEEDED(m_control->GetState(50, &state)) && state != State_Stopped;
}

bool DSFilterGraphBase::IsPaused() {
  if (!m_control) return false;
  OAFilterState state = State_Stopped;
  return SUCCEEDED(m_control->GetState(50, &state)) && state == State_Paused;
}

DSFilterBase* DSFilterGraphBase::FindVideoWindowFilter() {
  if (!m_graph) return nullptr;
  IEnumFilters* filters = nullptr;
  if (FAILED(m_graph->EnumFilters(&filters)) || !filters) return nullptr;
  IBaseFilter* filter = nullptr;
  DSFilterBase* found = nullptr;
  while (!found && filters->Next(1, &filter, nullptr) == S_OK) {
    IVideoWindow* window = nullptr;
    if (SUCCEEDED(filter->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window))) && window) {
      window->Release();
      // The wrapper takes over the enumerator's reference, so only filters that do not match are
      // released here. The caller deletes the wrapper.
      found = new DSFilterBase(filter, true);
    } else {
      filter->Release();
    }
  }
  filters->Release();
  return found;
}
