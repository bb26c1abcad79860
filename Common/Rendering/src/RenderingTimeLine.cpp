// The renderer's sources and its time line.
#include <Rendering/Rendering.h>

#include <Rendering/Animation.h>
#include <Rendering/VideoTextureStream.h>

#include <algorithm>

#include "LockGuard.h"

// The stream enters m_streams last, once its graph has been prepared. From then on the list owns
// it: RemoveStream and RemoveAllStreams delete it. Adding a listed stream again succeeds without a
// second entry.
BOOL CRendering::AddStream(CVideoTextureStream* stream) {
  if (!stream) return FALSE;
  stream->SetStopEvent(m_stopEvent);
  // Every source's end reaches the owner, which hands it to OnStreamEnd: a looping source is rewound there
  // (the mixer waits for its sound meanwhile), one that does not loop is paused.
  if (m_hOwner && !stream->GetNotifyTarget()) stream->SetNotifyTarget(m_hOwner);
  {
    // Locks are nested in one order, cycle, then streams, then animations; taking them the other
    // way round could deadlock with UpdateAnimationLength.
    CLockGuard cycle(m_cycleLock);
    CLockGuard streams(&m_locks[StreamLock]);
    if (std::find(m_streams.begin(), m_streams.end(), stream) != m_streams.end()) return TRUE;
    stream->SetRenderLock(m_cycleLock);
    stream->SetMixFormat(&m_mixFormat);
    stream->SetKeepSound(m_recording);
  }
  if (IsSceneLoaded()) {
    const bool synchronise = m_running && m_frameRate == 0 && IsOutputRunning();
    // The graph's textures are made where the GL context is current.
    Invoke([&] {
      // Taken inside the function: a caller holding it across Invoke would block the rendering
      // thread here while waiting for it.
      CLockGuard cycle(m_cycleLock);
      CLockGuard view(&m_locks[ViewLock]);
      if (!stream->IsActive()) stream->Pause();
      if (m_running) {
        stream->Run();
        if (synchronise) {
          stream->SetSynchronised(TRUE);
          stream->SetMute(TRUE);
        }
      }
      stream->AttachToScene();
    });
  }
  {
    CLockGuard cycle(m_cycleLock);
    CLockGuard streams(&m_locks[StreamLock]);
    m_streams.push_back(stream);
  }
  // A new stream of a kept source's name takes its place.
  ForgetKeptSources(stream->GetName().c_str());
  UpdateStreamsFrameTime();
  return TRUE;
}

BOOL CRendering::SetMainStream(CVideoTextureStream* stream) {
  const BOOL added = AddStream(stream);
  if (!added) return added;
  {
    CLockGuard streams(&m_locks[StreamLock]);
    m_mainStream = stream;
    // Replaces a target the stream already had, which AddStream leaves alone.
    stream->SetNotifyTarget(m_hOwner);
  }
  // The animations reach the new time line's end.
  const LONGLONG duration = GetDuration();
  {
    // The duration was read before this point because GetDuration takes the stream lock, which
    // comes before the animation lock.
    CLockGuard cycle(m_cycleLock);
    CLockGuard animations(&m_locks[AnimationLock]);
    for (CAnimation* animation : m_animations) animation->ExtendTo(duration);
  }
  UpdateStreamsFrameTime();
  return added;
}

CVideoTextureStream* CRendering::GetMainStream() {
  CLockGuard streams(&m_locks[StreamLock]);
  return m_mainStream;
}

// The first stream of that name wins. The lock is gone on return, so the pointer holds only until
// the stream is removed.
CVideoTextureStream* CRendering::FindStream(const char* name) {
  if (!name) return nullptr;
  CLockGuard streams(&m_locks[StreamLock]);
  for (CVideoTextureStream* stream : m_streams)
    if (stream->GetName() == name) return stream;
  return nullptr;
}

CVideoTextureStream* CRendering::GetStreamAt(int index) {
  CLockGuard streams(&m_locks[StreamLock]);
  if (index < 0 || index >= int(m_streams.size())) return nullptr;
  return *std::next(m_streams.begin(), index);
}

// The stream leaves the list under both locks before it is stopped and deleted, so nobody walking
// the list can meet it half destroyed. Kept sources of the name are forgotten even when no stream
// bears it.
BOOL CRendering::RemoveStream(const char* name) {
  if (name) ForgetKeptSources(name);
  CVideoTextureStream* stream = FindStream(name);
  if (!stream) return FALSE;
  RemoveAnimation(name);
  {
    CLockGuard cycle(m_cycleLock);
    CLockGuard streams(&m_locks[StreamLock]);
    m_streams.remove(stream);
    if (m_mainStream == stream) m_mainStream = nullptr;
  }
  // Stopping frees the stream's textures: on the rendering thread.
  Invoke([&] {
    stream->Stop();
    delete stream;
  });
  UpdateStreamsFrameTime();
  return TRUE;
}

void CRendering::RemoveAllStreams() {
  ForgetKeptSources(nullptr);
  std::list<CVideoTextureStream*> streams;
  {
    CLockGuard cycle(m_cycleLock);
    CLockGuard lock(&m_locks[StreamLock]);
    // The swap empties the shared list in one step; the streams are then destroyed from the local
    // list with no lock held here.
    streams.swap(m_streams);
    m_mainStream = nullptr;
  }
  Invoke([&] {
    for (CVideoTextureStream* stream : streams) {
      stream->Stop();
      delete stream;
    }
  });
}

// Stops the graphs and the animations, where Stop merely pauses the streams and keeps a position.
void CRendering::StopStreams() {
  StopOutput();
  // Scene and graph work runs on the rendering thread, which takes the cycle lock itself.
  Invoke([&] {
    CLockGuard cycle(m_cycleLock);
    CLockGuard streams(&m_locks[StreamLock]);
    for (CVideoTextureStream* stream : m_streams) {
      if (m_running) stream->DetachFromScene();
      stream->SetSynchronised(FALSE);
      stream->SetKeepSound(false);
      stream->Stop();
    }
  });
  {
    CLockGuard animations(&m_locks[AnimationLock]);
    for (CAnimation* animation : m_animations) animation->Stop();
  }
  // Cleared after the Invoke, whose function still reads it to decide on detaching.
  m_running = FALSE;
  m_recording = false;
}

BOOL CRendering::Stop() {
  StopOutput();
  Invoke([&] {
    CLockGuard cycle(m_cycleLock);
    CLockGuard streams(&m_locks[StreamLock]);
    for (CVideoTextureStream* stream : m_streams) {
      // A stream whose graph stopped (its media ended) is shown again.
      if (!stream->IsActive()) stream->AttachToScene();
      stream->SetSynchronised(FALSE);
      stream->SetKeepSound(false);
      stream->SetMute(FALSE);
      stream->SetRunning(true);
      stream->Pause();
    }
    m_running = FALSE;
    m_recording = false;
  });
  const LONGLONG position = GetPosition();
  // Steps back by 2500000, but not below the start: 10000000 becomes 7500000 and 1000000 becomes
  // 0. As m_running is already false, SetPosition moves streams without running them and sets the
  // animations too.
  if (position != 0) SetPosition(std::max<LONGLONG>(position - 2500000, 0));
  return TRUE;
}

// The main stream decides unless its position is negative; then the furthest stream does. With no
// streams the result is 0.
LONGLONG CRendering::GetPosition() {
  CLockGuard streams(&m_locks[StreamLock]);
  if (m_mainStream) {
    const LONGLONG position = m_mainStream->GetPosition();
    if (position >= 0) return position;
  }
  LONGLONG largest = -1;
  for (CVideoTextureStream* stream : m_streams) largest = std::max(largest, stream->GetPosition());
  return std::max<LONGLONG>(largest, 0);
}

// As for the position, but a main stream of duration 0 also gives way to the longest stream.
LONGLONG CRendering::GetDuration() {
  CLockGuard streams(&m_locks[StreamLock]);
  if (m_mainStream) {
    const LONGLONG duration = m_mainStream->GetDuration();
    if (duration > 0) return duration;
  }
  LONGLONG largest = -1;
  for (CVideoTextureStream* stream : m_streams) largest = std::max(largest, stream->GetDuration());
  return std::max<LONGLONG>(largest, 0);
}

void CRendering::UpdateStreamsFrameTime() {
  LONGLONG frame = 0;
  {
    CLockGuard streams(&m_locks[StreamLock]);
    frame = m_mainStream ? m_mainStream->GetSourceFrameDuration() : -1;
  }
  // Only a negative value falls back, which includes having no main stream; a main stream's 0 is
  // passed on as it is.
  if (frame < 0) frame = std::max<LONGLONG>(GetFrameDuration(), 0);
  CLockGuard streams(&m_locks[StreamLock]);
  for (CVideoTextureStream* stream : m_streams) stream->SetOutputFrameDuration(frame);
}

void CRendering::UpdateAnimationLength() {
  const LONGLONG duration = GetDuration();
  {
    CLockGuard cycle(m_cycleLock);
    CLockGuard streams(&m_locks[StreamLock]);
    CLockGuard animations(&m_locks[AnimationLock]);
    for (CAnimation* animation : m_animations) animation->ExtendTo(duration);
  }
  UpdateStreamsFrameTime();
}

LONGLONG CRendering::GetFrameDuration() {
  const LONGLONG duration = GetDuration();
  CLockGuard streams(&m_locks[StreamLock]);
  if (m_mainStream) return m_mainStream->GetSourceFrameDuration();
  // Without a main stream, the one that sets the time line's length gives the frame time: of
  // streams lasting 5 and 10, the second.
  for (CVideoTextureStream* stream : m_streams)
    if (stream->GetDuration() == duration) return stream->GetSourceFrameDuration();
  return 0;
}

void CRendering::SetPosition(LONGLONG t) {
  // Running a stream may build its graph and textures: on the rendering thread.
  Invoke([&] {
    CLockGuard cycle(m_cycleLock);
    CLockGuard streams(&m_locks[StreamLock]);
    for (CVideoTextureStream* stream : m_streams) {
      const LONGLONG d = stream->GetDuration();
      // For a duration of 10 and t of 25, a looping stream goes to 25 % 10 = 5, while one that
      // does not loop is parked at 10 and not run. One without a length starts at 0.
      if (t < d || stream->IsLooping()) {
        stream->SetPosition(d > 0 ? t % d : 0);
        if (m_running) stream->Run();
      } else if (d > 0) {
        stream->SetPosition(d);
      } else {
        stream->SetPosition(0);
        if (m_running) stream->Run();
      }
    }
  });
  if (!m_running) SetAnimationsTime(t);
}

LONGLONG CRendering::GetRenderStart() {
  if (m_renderStart >= 0) return m_renderStart;
  return GetDuration() != 0 ? 0 : -1;
}

// Without a stop of its own the range ends with the time line; -1 means there is no length, and
// SetRenderStart then accepts nothing.
LONGLONG CRendering::GetRenderStop() {
  if (m_renderStop > 0) return m_renderStop;
  const LONGLONG duration = GetDuration();
  return duration != 0 ? duration : -1;
}

// Negative times count as 0, and a start not below the stop is ignored: with a stop of 100, -5
// gives 0 and 100 changes nothing.
void CRendering::SetRenderStart(LONGLONG t) {
  if (t < 0) t = 0;
  if (t < GetRenderStop()) m_renderStart = t;
}

void CRendering::SetRenderStop(LONGLONG t) {
  if (t > GetRenderStart() && t < GetDuration()) m_renderStop = t;
}

// TRUE means that the stream setting the time line's length has ended. A shorter looping stream is
// rewound and a shorter one that does not loop is paused at 0, both giving FALSE.
BOOL CRendering::OnStreamEnd(CVideoTextureStream* stream) {
  if (!stream || !m_running) return FALSE;
  {
    CLockGuard streams(&m_locks[StreamLock]);
    // The stream may have been removed since it sent its notification, so its address is looked up
    // before it is dereferenced.
    if (std::find(m_streams.begin(), m_streams.end(), stream) == m_streams.end()) return FALSE;
  }
  if (stream == m_mainStream) {
    m_sourceEnded = true;
    return TRUE;
  }
  if (!stream->IsLooping()) {
    stream->SetRunning(false);
    stream->SetSynchronised(FALSE);
    Invoke([&] {
      CLockGuard cycle(m_cycleLock);
      stream->Pause();
      stream->SetPosition(0);
    });
    return FALSE;
  }
  // Without a main stream, the longest one takes that role and is not rewound here.
  if (!m_mainStream && stream->GetDuration() == GetDuration()) return TRUE;
  Invoke([&] {
    CLockGuard cycle(m_cycleLock);
    CLockGuard output(&m_locks[OutputLock]);
    const bool muted = stream->IsMuted();
    stream->SetPosition(0);
    stream->Run();
    stream->SetMute(muted ? TRUE : FALSE);
  });
  return FALSE;
}
