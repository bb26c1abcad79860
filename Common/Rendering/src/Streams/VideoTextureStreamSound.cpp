// The stream's sound: blocks from the audio picker converted to the mixing format and packed into units of
// a tenth of a second for the renderer's mixer.
#include <Rendering/VideoTextureStream.h>

#include <Log/GlobalLog.h>

#include "../LockGuard.h"

#include <algorithm>
#include <cstring>

namespace {

// Sound may run this far (100 ns) ahead of the pictures while synchronised.
const REFERENCE_TIME kSoundLead = 5000000;

}  // namespace

void CVideoTextureStream::SetVolume(int level) {
  const int clamped = std::clamp(level, 0, 100);
  DSFilterGraphBase::SetVolume(clamped * 50 - 5000);
  CLockGuard audio(&m_audioLock);
  m_volume = clamped;
}

int CVideoTextureStream::GetVolume() {
  CLockGuard audio(&m_audioLock);
  return m_volume;
}

void CVideoTextureStream::SetMixFormat(const WAVEFORMATEX* format) {
  CLockGuard audio(&m_audioLock);
  m_mixFormatSet = format != nullptr;
  if (format) m_mixFormat = *format;
  m_mixFormat.cbSize = 0;
}

void CVideoTextureStream::SetStopEvent(HANDLE event) {
  CLockGuard audio(&m_audioLock);
  m_stopEvent = event;
  m_soundQueue.SetCancelHandle(event);
  if (m_soundPool) m_soundPool->SetCancelHandle(event);
}

bool CVideoTextureStream::HasAudio() {
  if (!m_audioPicker) return false;
  IPin* input = m_audioPicker->GetPin(0, PINDIR_INPUT);
  if (!input) return false;
  IPin* peer = nullptr;
  const bool connected = input->ConnectedTo(&peer) == S_OK;
  if (peer) peer->Release();
  input->Release();
  return connected;
}

void CVideoTextureStream::SetUpSound() {
  DSFilterGraphBase::SetVolume(GetVolume() * 50 - 5000);
  IAudioPicker* picker = GetAudioPicker();
  if (!picker) return;
  WAVEFORMATEX* format = nullptr;
  if (FAILED(picker->GetFormat(&format)) || !format) {
    picker->Release();
    return;
  }
  CLockGuard audio(&m_audioLock);
  HRESULT hr = m_audioFormats.SetSourceFormat(format);
  if (SUCCEEDED(hr)) hr = m_audioFormats.SetTargetFormat(m_mixFormatSet ? &m_mixFormat : format);
  CoTaskMemFree(format);
  if (FAILED(hr)) {
    MC_LOG(LOGTYPE_ERROR, "The stream's sound has a format that cannot be mixed", hr);
    picker->Release();
    return;
  }
  m_hasSound = true;
  const DWORD bytesPerSecond = m_audioFormats.GetTargetFormat()->nAvgBytesPerSec;
  const WORD block = std::max<WORD>(m_audioFormats.GetTargetFormat()->nBlockAlign, 1);
  if (m_conversion) CoTaskMemFree(m_conversion);
  m_conversionSize = 2 * bytesPerSecond;
  m_conversion = static_cast<BYTE*>(CoTaskMemAlloc(m_conversionSize));
  if (!m_conversion) m_conversionSize = 0;
  delete m_soundPool;
  // A tenth of a second in whole sample frames.
  m_soundPool = new CAllocatorTemplate<CMemoryBuffer, ULONG>(m_conversionSize / 20 / block * block);
  m_soundPool->Commit(kSoundQueueLength);
  m_soundPool->SetCancelHandle(m_stopEvent);
  m_soundUnits = kSoundQueueLength + 1;
  picker->SetCallback(this);
  // Kept for the mixing thread, which may ask while the graph is being freed.
  if (m_soundPicker) m_soundPicker->Release();
  m_soundPicker = picker;
}

void CVideoTextureStream::FreeSound() {
  ClearSound();
  CLockGuard audio(&m_audioLock);
  delete m_soundPool;
  m_soundPool = nullptr;
  if (m_conversion) CoTaskMemFree(m_conversion);
  m_conversion = nullptr;
  m_conversionSize = 0;
  m_hasSound = false;
  if (m_soundPicker) m_soundPicker->Release();
  m_soundPicker = nullptr;
}

CMemoryBuffer* CVideoTextureStream::TakeSoundUnit() {
  if (!m_soundPool) return nullptr;
  CMemoryBuffer* unit = nullptr;
  if (!m_soundPool->GetFreeUnit(&unit, FALSE)) {
    // A recording's mixer that lags gets all the sound (up to a minute behind): the pool grows.
    const bool grown =
        m_keepSound && m_soundUnits < kKeptSoundUnits && m_soundPool->Grow(kSoundQueueLength);
    if (grown) m_soundUnits += kSoundQueueLength;
    if (!grown || !m_soundPool->GetFreeUnit(&unit, FALSE)) {
      // Nothing takes a preview's sound: the newest is kept.
      if (m_keepSound && !m_soundDropLogged) {
        m_soundDropLogged = true;
        MC_LOG(LOGTYPE_WARNING, "The recording's mixer lags a minute behind a source: its oldest sound is dropped",
               S_FALSE);
      }
      m_soundQueue.DropOldest();
      if (!m_soundPool->GetFreeUnit(&unit, TRUE)) return nullptr;
    }
  }
  // The pool hands the unit out with the one reference that the queue later holds.
  unit->m_length = 0;
  std::memset(unit->m_pData, 0, unit->m_capacity);
  return unit;
}

void CVideoTextureStream::QueueSoundUnit() {
  m_soundQueue.Put(m_filling, QUEUE_PUT_APPEND);
  m_filling = nullptr;
  m_soundStarted = true;
}

STDMETHODIMP CVideoTextureStream::OnAudioSamples(LONG length, BYTE* data, REFERENCE_TIME, REFERENCE_TIME stop) {
  if (m_draining) return S_OK;
  {
    CLockGuard audio(&m_audioLock);
    if (!m_soundPool || length <= 0 || !data) return S_OK;
    if (!m_filling) m_filling = TakeSoundUnit();
    DWORD converted = m_conversionSize;
    BYTE* buffer = m_conversion;
    const HRESULT hr = m_audioFormats.Convert(&buffer, data, DWORD(length), &converted);
    if (buffer != m_conversion) {
      // The converter replaced the buffer by a larger one.
      m_conversion = buffer;
      m_conversionSize = std::max(converted, m_conversionSize);
    }
    if (SUCCEEDED(hr)) {
      const BYTE* left = m_conversion;
      while (m_filling && converted > 0) {
        const DWORD room = m_filling->m_capacity - m_filling->m_length;
        const DWORD part = std::min(room, converted);
        m_filling->Append(part, left);
        left += part;
        converted -= part;
        if (m_filling->m_length < m_filling->m_capacity) break;
        QueueSoundUnit();
        if (converted > 0) m_filling = TakeSoundUnit();
      }
    }
  }
  if (m_synchronised) PaceSound(stop);
  return S_OK;
}

void CVideoTextureStream::PaceSound(REFERENCE_TIME stop) {
  if (m_trimStart > 0) stop -= m_trimStart;
  while (m_synchronised) {
    const REFERENCE_TIME shown = m_lastPosition;
    if (shown == -1 || shown + kSoundLead > stop || m_draining || m_workerStopping || PickerAtEnd()) return;
    if (m_stopEvent) {
      if (WaitForSingleObject(m_stopEvent, 10) == WAIT_OBJECT_0) return;
    } else {
      Sleep(10);
    }
  }
}

void CVideoTextureStream::ClearSound() {
  CLockGuard audio(&m_audioLock);
  if (m_filling) m_filling->Release();
  m_filling = nullptr;
  m_soundQueue.RemoveAll();
  m_soundStarted = false;
}

STDMETHODIMP CVideoTextureStream::FlushAudio() {
  m_draining = true;
  ClearSound();
  m_draining = false;
  return S_OK;
}

bool CVideoTextureStream::GetAudioUnit(CMemoryBuffer** unit) {
  if (!unit) return false;
  return m_soundQueue.Get(unit, QUEUE_GET_REMOVE) != FALSE;
}

bool CVideoTextureStream::IsAudioPending() {
  if (!m_hasSound) return false;
  if (m_soundStarted && m_running) {
    if (m_soundQueue.GetCount() == 0) {
      // The queue ran dry: the mixer waits for more only while the picker's stream goes on.
      CLockGuard audio(&m_audioLock);
      const bool ended = !m_soundPicker || m_soundPicker->IsEndOfStream();
      // At the end, the sound's last part, shorter than a unit, goes to the mixer too.
      if (ended && m_filling && m_filling->m_length > 0) {
        QueueSoundUnit();
        return true;
      }
      m_soundStarted = !ended;
    }
    return true;
  }
  return !m_soundStarted && m_loop;
}
