// The stream's playback graph: building and freeing it, the worker, positions, trim and loop.
#include <Rendering/VideoTextureStream.h>

#include <Log/GlobalLog.h>

#include "../LockGuard.h"

#include <map>
#include <mutex>

namespace {

// The picker's notify parameter is 32 bits wide, too narrow for a pointer: streams are named by a number.
std::mutex g_targetsLock;
std::map<LONG, CVideoTextureStream*> g_targets;
LONG g_nextTarget = 0;

LONGLONG Positive(LONGLONG time) { return time > 0 ? time : 0; }

}  // namespace

LONG CVideoTextureStream::RegisterNotifyTarget(CVideoTextureStream* stream) {
  std::lock_guard<std::mutex> lock(g_targetsLock);
  do {
    g_nextTarget = g_nextTarget == 0x7FFFFFFF ? 1 : g_nextTarget + 1;
  } while (g_targets.count(g_nextTarget));
  g_targets[g_nextTarget] = stream;
  return g_nextTarget;
}

void CVideoTextureStream::UnregisterNotifyTarget(LONG id) {
  std::lock_guard<std::mutex> lock(g_targetsLock);
  g_targets.erase(id);
}

CVideoTextureStream* CVideoTextureStream::FromNotifyParameter(LPARAM parameter) {
  std::lock_guard<std::mutex> lock(g_targetsLock);
  const auto found = g_targets.find(static_cast<LONG>(parameter));
  return found == g_targets.end() ? nullptr : found->second;
}

void CVideoTextureStream::SetNotifyTarget(HWND window) {
  CLockGuard textures(&m_textureLock);
  m_notifyTarget = window;
  if (m_picker) m_picker->SetNotifyWindow(window, WM_SOURCE_STREAM_EVENT, m_notifyId);
}

HRESULT CVideoTextureStream::BuildGraph() {
  // Without media there is nothing to play: textures made for the stream's own pictures stay.
  const LPCWSTR file = GetFileName();
  if (!file || !*file) return E_POINTER;
  m_hasSound = false;
  m_soundStarted = false;
  HRESULT hr = CPlaybackGraph::BuildGraph();
  m_lastPosition = -1;
  m_mediaDuration = -1;
  if (FAILED(hr)) return hr;
  GetMediaDuration();
  m_workerStopping = false;

  IExternalSync* sync = nullptr;
  if (m_videoPicker &&
      SUCCEEDED(m_videoPicker->QueryInterface(IID_IExternalSync, reinterpret_cast<void**>(&sync)))) {
    sync->SetSyncFlags(m_synchronised ? 2 : 0);
    sync->Release();
  }
  {
    CLockGuard textures(&m_textureLock);
    IDirect3DVideoPicker* picker = nullptr;
    if (m_videoPicker &&
        SUCCEEDED(m_videoPicker->QueryInterface(IID_IDirect3DVideoPicker, reinterpret_cast<void**>(&picker)))) {
      picker->SetNotifyWindow(m_notifyTarget, WM_SOURCE_STREAM_EVENT, m_notifyId);
      const HRESULT taken = SetPicker(picker);
      if (FAILED(taken)) MC_LOG(LOGTYPE_ERROR, "The stream's pictures cannot be taken", taken);
      picker->Release();
    }
    if (HasAudio()) SetUpSound();
  }
  m_worker->Start(TRUE);

  if (m_trimStart > 0) SetPosition(0);
  if (m_trimStop > 0) {
    if (m_trimStop >= GetMediaDuration()) {
      m_trimStop = -1;
    } else if (m_seeking) {
      LONGLONG current = 0, stop = m_trimStop;
      m_seeking->SetPositions(&current, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning);
    }
  }
  return hr;
}

HRESULT CVideoTextureStream::FreeGraph() {
  // A synchronised worker waiting for room gives up, so that it ends at once.
  m_workerStopping = true;
  m_queueChanged.notify_all();
  if (m_worker) m_worker->Stop();
  const HRESULT hr = CBaseVideoPickerGraph::FreeGraph();
  m_mediaDuration = -1;
  FreeTextures();
  FreeSound();
  if (m_picker) m_picker->Release();
  m_picker = nullptr;
  return hr;
}

bool CVideoTextureStream::WaitsEnded() {
  return m_workerStopping || (m_stopEvent && WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0);
}

bool CVideoTextureStream::PickerAtEnd() { return m_picker && m_picker->HasFrame() == S_FALSE; }

LONGLONG CVideoTextureStream::GetDuration() {
  const LONGLONG media = GetMediaDuration();
  // Only a known length lowers the trim stop: a graph not built yet keeps it.
  if (media > 0 && m_trimStop > media) m_trimStop = media;
  const LONGLONG end = m_trimStop > 0 ? m_trimStop : media;
  return m_trimStart > 0 ? end - m_trimStart : end;
}

LONGLONG CVideoTextureStream::GetPosition() {
  if (m_synchronised) {
    if (m_lastPosition == -1 && m_seeking) {
      const LONGLONG current = DSFilterGraphBase::GetPosition();
      m_lastPosition = current < 0 ? -1 : current - Positive(m_trimStart);
    }
    return m_lastPosition;
  }
  // A source without a graph has only its pictures' times.
  if (!m_seeking) return m_lastPosition;
  const LONGLONG current = DSFilterGraphBase::GetPosition();
  return current < 0 ? -1 : current - Positive(m_trimStart);
}

void CVideoTextureStream::SetPosition(LONGLONG time) {
  const LONGLONG duration = GetDuration();
  if (m_loop && duration > 0 && time > duration) time %= duration;
  time += Positive(m_trimStart);
  m_draining = true;
  ClearQueue();
  ClearSound();
  m_draining = false;
  DSFilterGraphBase::SetPosition(time);
}

void CVideoTextureStream::UpdateStopTime() {
  if (!m_seeking) return;
  LONGLONG stop = m_trimStop;
  if (m_trimStop <= 0 || m_trimStop >= GetMediaDuration()) {
    m_trimStop = -1;
    stop = 0x7FFFFFFFFFFFFFFFLL;
  }
  LONGLONG current = 0;
  m_seeking->SetPositions(&current, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning);
}

HRESULT CVideoTextureStream::Run() {
  m_draining = false;
  m_running = true;
  EnterRender();
  const HRESULT hr = DSFilterGraphBase::Run();
  LeaveRender();
  return hr;
}

HRESULT CVideoTextureStream::Stop() {
  EnterRender();
  HRESULT hr = E_FAIL;
  if (m_control) {
    // Sound held back for the pictures and a worker waiting for room give up, so the graph can stop.
    m_workerStopping = true;
    m_queueChanged.notify_all();
    m_control->Stop();
    hr = FreeGraph();
  }
  LeaveRender();
  return hr;
}

HRESULT CVideoTextureStream::Pause() {
  m_draining = false;
  EnterRender();
  HRESULT hr = S_OK;
  if (m_control) {
    hr = m_control->Pause();
  } else {
    hr = BuildGraph();
    if (hr == S_OK && m_control) hr = m_control->Pause();
  }
  LeaveRender();
  return hr;
}

void CVideoTextureStream::WaitPickerEmptied(DWORD milliseconds) {
  // At the end, with no worker cycle between the picker and the queue, every picture is queued or shown.
  for (DWORD waited = 0;
       m_synchronised && m_running && m_picker && !(PickerAtEnd() && m_pickerToQueue == 0) && waited < milliseconds;
       waited += 10)
    Sleep(10);
}

void CVideoTextureStream::WaitQueueDrained() {
  if (m_sourceFrameDuration != 0 && m_running) {
    for (int waited = 0; QueuedPictures() > 0; waited += 10) {
      if (waited >= 2000) {
        ClearQueue();
        break;
      }
      Sleep(10);
    }
  } else {
    ClearQueue();
  }
  m_draining = false;
}

void CVideoTextureStream::OnDeviceRestored() {
  DetachFromScene();
  OAFilterState state = State_Stopped;
  if (m_control && SUCCEEDED(m_control->GetState(50, &state)) && state == State_Paused) {
    if (GetMediaDuration() > 0) {
      AttachToScene();
      // A new picture is delivered where the stream stood.
      SetPosition(Positive(GetPosition()));
      return;
    }
    // A still image delivers its picture only when built again.
    Stop();
    Pause();
  }
  AttachToScene();
}
