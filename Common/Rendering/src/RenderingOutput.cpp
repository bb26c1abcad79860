// Recording: the output graph of the current type, starting and stopping preview and recording around
// it, and the mix of the sources' sound that the graph records.
#include <Rendering/Rendering.h>

#include <Capturing/CCaptureToAVCHDGraph.h>
#include <Capturing/CCaptureToAVIGraph.h>
#include <Capturing/CCaptureToFlvGraph.h>
#include <Capturing/CCaptureToImages.h>
#include <Capturing/CCaptureToM2TSGraph.h>
#include <Capturing/CCaptureToMOVGraph.h>
#include <Capturing/CCaptureToMkvGraph.h>
#include <Capturing/CCaptureToMp4Graph.h>
#include <Capturing/CCaptureToMpeg2Graph.h>
#include <Capturing/CCaptureToVC1HDGraph.h>
#include <Capturing/CCaptureToWMVGraph.h>
#include <Capturing/OutputFailure.h>
#include <Log/GlobalLog.h>
#include <Options/OptionsProvider.h>
#include <Rendering/SoundMixer.h>
#include <Rendering/VideoTextureStream.h>
#include <User/WinDialogs.h>

#include <OgreHardwarePixelBuffer.h>
#include <OgreRenderTexture.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AudioMixingThread.h"
#include "LockGuard.h"

namespace {

const LONGLONG kUnitsPerSecond = 10000000;
const LONG kAudioPoolCommit = 75;
const DWORD kSoundWait = 5;
// At a stop the mixer gets up to 10 s to mix the sound of the pictures already recorded.
const int kSoundCatchUpSteps = 1000;
const int kSoundIdleSteps = 100;
const DWORD kPickerEndWait = 5000;
// Up to 2 s for the frame of the last picture taken.
const int kLastFrameSteps = 400;
const wchar_t kStartFailed[] =
    L"Unable to start output with specified settings!\nReview your output settings configuration or choose another "
    L"output type.";

CBaseFileWritterGraph* NewGraph(int type, IDirect3DProvider* provider) {
  switch (type) {
    case 1: return new CCaptureToImages(provider);
    case 2: return new CCaptureToMOVGraph(provider);
    case 3: return new CCaptureToWMVGraph(provider);
    case 4: return new CCaptureToMp4Graph(provider);
    case 5: return new CCaptureToMpeg2Graph(provider);
    case 6: return new CCaptureToFlvGraph(provider);
    case 7: return new CCaptureToMkvGraph(provider);
    case 8: return new CCaptureToM2TSGraph(provider);
    case 9: return new CCaptureToAVCHDGraph(provider);
    case 10: return new CCaptureToVC1HDGraph(provider);
    default: return new CCaptureToAVIGraph(provider);
  }
}

}  // namespace

CBaseFileWritterGraph* CRendering::CreateOutputGraph() {
  CBaseFileWritterGraph* graph = NewGraph(m_outputType, static_cast<IDirect3DProvider*>(this));
  if (!graph) return nullptr;
  graph->SetOptions(m_options ? m_options->FindOptions(m_outputType) : nullptr);
  graph->SetOwner(m_hOwner);
  graph->SetTimedFrames(TRUE);
  graph->SetAudioFormat(&m_mixFormat);
  graph->SetSize(m_width, m_height);
  if (m_frameRate > 0) graph->SetAvgFrameTime(kUnitsPerSecond / m_frameRate);
  return graph;
}

LPCWSTR CRendering::GetOutputFile() {
  CLockGuard output(&m_locks[OutputLock]);
  return m_outputGraph ? m_outputGraph->GetFileName() : nullptr;
}

bool CRendering::IsOutputRunning() {
  CLockGuard output(&m_locks[OutputLock]);
  return m_outputGraph && m_mixingThread->IsRunning();
}

BOOL CRendering::SetOutputFile(LPCWSTR path) {
  StopOutput();
  {
    CLockGuard output(&m_locks[OutputLock]);
    delete m_outputGraph;
    m_outputGraph = nullptr;
  }
  if (!path) return TRUE;
  CLockGuard output(&m_locks[OutputLock]);
  m_outputGraph = CreateOutputGraph();
  if (!m_outputGraph) return TRUE;
  m_outputGraph->SetFileName(path);
  // A new file during a recording records at once; during a preview it waits for the next recording.
  if (m_running && m_recording) {
    // The new file starts at the time line's present.
    m_recordStart = m_cycleTime;
    m_recordClock = std::chrono::steady_clock::now();
    const HRESULT hr = StartOutputGraph();
    if (SUCCEEDED(hr)) StartMixing();
    else MC_LOG(LOGTYPE_ERROR, "The new output did not start", hr);
  }
  return TRUE;
}

void CRendering::SetOutputType(int type) {
  if (type == m_outputType) return;
  m_outputType = type;
  if (m_running) return;
  CLockGuard output(&m_locks[OutputLock]);
  if (!m_outputGraph) return;
  CBaseFileWritterGraph* graph = CreateOutputGraph();
  if (graph) graph->SetFileName(m_outputGraph->GetFileName());
  delete m_outputGraph;
  m_outputGraph = graph;
}

void CRendering::SetFrameRate(int rate) {
  if (rate == m_frameRate) return;
  m_frameRate = rate;
  CLockGuard output(&m_locks[OutputLock]);
  if (m_outputGraph && rate > 0) m_outputGraph->SetAvgFrameTime(kUnitsPerSecond / rate);
}

void CRendering::ListenToRenderTexture(bool listen) {
  if (!m_renderTexture || !m_outputGraph) {
    m_graphListening = listen && m_outputGraph;
    return;
  }
  Ogre::RenderTarget* target = m_renderTexture->getBuffer()->getRenderTarget();
  target->removeListener(m_outputGraph);
  if (listen) target->addListener(m_outputGraph);
  m_graphListening = listen;
}

HRESULT CRendering::StartOutputGraph() {
  ListenToRenderTexture(true);
  m_outputGraph->SetExternalSync(m_frameRate == 0 ? 1 : 0);
  if (m_frameRate == 0) m_outputGraph->SetAvgFrameTime(GetFrameDuration());
  return m_outputGraph->Start();
}

void CRendering::StartMixing() {
  {
    CLockGuard audio(&m_audioLock);
    ResetEvent(m_stopEvent);
    delete m_audioPool;
    // Units start at a tenth of a second (at least the silence of a gap) and grow for longer sounds:
    // the pool's units are zeroed, so each one is resident from the start.
    const ULONG block = std::max<ULONG>(m_mixFormat.nBlockAlign, 1);
    const ULONG tenth = (m_mixFormat.nAvgBytesPerSec / 10 + block - 1) / block * block;
    m_audioPool = new CAllocatorTemplate<CMemoryBuffer, ULONG>(std::max<ULONG>(tenth, CSoundMixer::kGapBytes));
    m_audioPool->Commit(kAudioPoolCommit);
    m_audioPool->SetCancelHandle(m_stopEvent);
  }
  m_mixingThread->Start(TRUE);
}

BOOL CRendering::Start(int mode) {
  if (m_running) return TRUE;
  const bool recording = mode == 1;
  if (recording) {
    const LONGLONG start = m_renderStart >= 0 ? m_renderStart : (GetDuration() != 0 ? 0 : -1);
    if (m_frameRate == 0) {
      // Synchronised from the seek on, so the source's first picture waits for the recording.
      Invoke([&] {
        CLockGuard cycle(m_cycleLock);
        CLockGuard streams(&m_locks[StreamLock]);
        for (CVideoTextureStream* stream : m_streams) stream->SetSynchronised(TRUE);
      });
    }
    SetPosition(start);
    m_recordStart = start > 0 ? start : 0;
    m_recordClock = std::chrono::steady_clock::now();
    m_sourceEnded = false;
    // The output runs before the sources do, so the first frames of the time line are recorded.
    HRESULT hr = S_OK;
    std::wstring file;
    {
      CLockGuard output(&m_locks[OutputLock]);
      if (m_outputGraph) {
        if (LPCWSTR name = m_outputGraph->GetFileName()) file = name;
        hr = StartOutputGraph();
        if (SUCCEEDED(hr)) StartMixing();
      }
    }
    if (FAILED(hr)) {
      char text[160];
      std::snprintf(text, sizeof(text), "The output did not start (0x%08X)", unsigned(hr));
      if (ILogMessage* entry =
              CreateLogMessage(LOGTYPE_ERROR, "CRendering::Start", __LINE__, "OGRERendering", text, hr)) {
        WriteLogMessage(entry);
        entry->Release();
      }
      ShowWarning(WithOutputFailureReason(kStartFailed, file.c_str(), hr).c_str());
      // Back to idle; the stop event stays signalled, so no wait for sound can block.
      SetEvent(m_stopEvent);
      Stop();
      SetPosition(GetRenderStart());
      return FALSE;
    }
  }
  // On the rendering thread, which takes the cycle lock itself: running a stream makes its textures.
  Invoke([&] {
    CLockGuard cycle(m_cycleLock);
    m_framesRendered = 0;
    m_lastSound = -1;
    m_running = TRUE;
    m_recording = recording;
    CLockGuard streams(&m_locks[StreamLock]);
    const BOOL synchronised = m_frameRate == 0 && recording;
    for (CVideoTextureStream* stream : m_streams) {
      stream->SetSynchronised(synchronised);
      stream->SetKeepSound(recording);
      stream->Run();
      stream->SetMute(synchronised);
      stream->AttachToScene();
    }
    m_onePerPicture = synchronised && m_mainStream && m_mainStream->GetMediaDuration() > 0;
    m_picturesRecorded = m_mainStream ? m_mainStream->GetPicturesTaken() : 0;
    m_startPictures = m_picturesRecorded;
  });
  SetAnimationsTime(GetPosition());
  return TRUE;
}

BOOL CRendering::StopOutput() {
  bool active = false;
  {
    CLockGuard output(&m_locks[OutputLock]);
    active = m_outputGraph && m_outputGraph->IsActive();
  }
  if (active) {
    // The pictures already queued are shown and recorded; the streams' lock is not held meanwhile,
    // since the frames that show them take it.
    std::list<CVideoTextureStream*> streams;
    {
      CLockGuard lock(&m_locks[StreamLock]);
      streams = m_streams;
    }
    // After the main source's end, every picture it still holds is recorded.
    if (m_sourceEnded)
      for (CVideoTextureStream* stream : streams) stream->WaitPickerEmptied(kPickerEndWait);
    m_sourceEnded = false;
    for (CVideoTextureStream* stream : streams) stream->SetDraining(true);
    for (CVideoTextureStream* stream : streams) DrainStream(stream);
    // Synchronised, the cycle that took the main source's last queued picture hands its frame over before
    // the graph stops listening.
    CVideoTextureStream* main = GetMainStream();
    if (m_onePerPicture && main) {
      const ULONGLONG taken = main->GetPicturesTaken();
      for (int step = 0; step < kLastFrameSteps && m_picturesRecorded < taken; ++step) Sleep(5);
    }
  }
  // No frame goes in any more; the sound of the pictures already in is mixed before the graph stops, and
  // the sound beyond them is not recorded.
  CBaseFileWritterGraph* graph = nullptr;
  LONGLONG videoEnd = 0;
  {
    CLockGuard output(&m_locks[OutputLock]);
    ListenToRenderTexture(false);
    graph = m_outputGraph;
    if (graph) videoEnd = graph->GetVideoEnd();
  }
  if (graph && videoEnd > 0) {
    // Bounded, and given up once the mixer stops making sound (the sources' sound ended).
    LONGLONG delivered = graph->GetAudioDelivered();
    for (int step = 0, idle = 0; step < kSoundCatchUpSteps && delivered < videoEnd && idle < kSoundIdleSteps;
         ++step) {
      Sleep(10);
      const LONGLONG now = graph->GetAudioDelivered();
      idle = now > delivered ? 0 : idle + 1;
      delivered = now;
    }
    graph->SetAudioEnd(videoEnd);
  }
  BOOL stopped = FALSE;
  {
    CLockGuard output(&m_locks[OutputLock]);
    if (m_outputGraph) {
      m_outputGraph->Stop();
      m_outputGraph->SetExternalSync(0);
      stopped = TRUE;
    }
  }
  // The mixer may wait for a unit of the pool or for a stream: the stop event ends its cycle, and the
  // thread is gone before the pool is.
  {
    CLockGuard audio(&m_audioLock);
    SetEvent(m_stopEvent);
  }
  m_mixingThread->Stop();
  {
    CLockGuard audio(&m_audioLock);
    delete m_audioPool;
    m_audioPool = nullptr;
  }
  return stopped;
}

void CRendering::DrainStream(CVideoTextureStream* stream) { stream->WaitQueueDrained(); }

bool CRendering::IsStreamAudioPending(CVideoTextureStream* stream) { return stream->IsAudioPending(); }

bool CRendering::GetStreamAudioUnit(CVideoTextureStream* stream, CMemoryBuffer** unit) {
  return stream->GetAudioUnit(unit);
}

void CRendering::MixAudio() {
  CAllocatorTemplate<CMemoryBuffer, ULONG>* pool = nullptr;
  {
    CLockGuard output(&m_locks[OutputLock]);
    CLockGuard audio(&m_audioLock);
    if (!m_outputGraph || !m_audioPool) return;
    pool = m_audioPool;
  }
  // The pool lives until this thread has stopped.
  CMemoryBuffer* unit = nullptr;
  if (!pool->GetFreeUnit(&unit, TRUE) || !unit) return;
  unit->Reset();
  unit->m_length = 0;
  DWORD length = 0;
  bool sound = false;

  std::list<CVideoTextureStream*> streams;
  {
    CLockGuard lock(&m_locks[StreamLock]);
    streams = m_streams;
  }
  for (CVideoTextureStream* stream : streams) {
    if (!IsStreamAudioPending(stream)) continue;
    const int volume = stream->GetVolume();
    CMemoryBuffer* input = nullptr;
    while (!GetStreamAudioUnit(stream, &input) || !input) {
      input = nullptr;
      if (WaitForSingleObject(m_stopEvent, kSoundWait) == WAIT_OBJECT_0) {
        unit->Release();
        return;
      }
      if (!IsStreamAudioPending(stream)) break;
    }
    if (!input) continue;
    sound = true;
    if (input->m_length > unit->m_capacity) {
      // The unit grows to the longer sound and keeps what is mixed so far.
      unit->m_length = length;
      unit->SetSize(input->m_length);
      unit->m_length = 0;
    }
    CSoundMixer::Mix(unit->m_pData, unit->m_capacity, &length, input->m_pData, input->m_length, volume);
    input->Release();
  }
  if (CSoundMixer::Clock(&m_lastSound, GetPosition(), sound, unit->m_capacity, &length)) sound = true;
  unit->m_length = length;

  CBaseFileWritterGraph* graph = nullptr;
  {
    CLockGuard output(&m_locks[OutputLock]);
    graph = m_outputGraph;
  }
  // The graph stays while this thread runs: it is replaced only after the thread stopped.
  CLockGuard audio(&m_audioLock);
  if (m_audioPool && sound && graph) graph->DeliverAudio(unit);
  else unit->Release();
}
