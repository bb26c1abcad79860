/*
 * Passes data blocks from a writer to readers in other processes through a named file mapping cut
 * into equal slots. Open creates or attaches to the mapping and makes one stream object per slot.
 * A slot then cycles: GetWriteStream reserves an empty one, the last Release commits it through
 * OnStreamReleased, GetReadStream reserves it, and its last Release empties it or leaves it for
 * another reader. The provider mutex guards the choice of slots and is taken before a slot's own
 * mutex, an order to keep against deadlock. A third mutex, held by the writer, shows whether it is
 * alive.
 */
#include "SharedMemory/CSharedMemory.h"

#include <DirectShow/BaseClasses/CMediaType.h>
#include <MediaRuntime/RuntimeLog.h>

#include <cstring>
#include <cwchar>
#include <new>

namespace {

// A negative index means the pattern has just the name placeholder. Since mutex names derive from
// the mapping name, processes that open the same name share the same mutexes.
std::wstring Format(const wchar_t* pattern, const std::wstring& name, int index = -1) {
  wchar_t buffer[512];
  if (index < 0)
    swprintf(buffer, 512, pattern, name.c_str());
  else
    swprintf(buffer, 512, pattern, name.c_str(), index);
  return buffer;
}

const DWORD kCloseWaitLimitMs = 5000;

}  // namespace

CUnknown* WINAPI CSharedMemory::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  CSharedMemory* object = new (std::nothrow) CSharedMemory(outer, phr);
  if (!object && phr) *phr = E_OUTOFMEMORY;
  return object;
}

CSharedMemory::CSharedMemory(LPUNKNOWN outer, HRESULT* phr) : CUnknown(TEXT("Shared memory"), outer, phr) {
  InitializeCriticalSection(&m_lock);
  // Manual reset: once set it stays set and can end the waits of several threads, until ResetEvent
  // clears it.
  m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_stopEvent && phr) *phr = E_OUTOFMEMORY;
}

CSharedMemory::~CSharedMemory() {
  if (m_mediaType) DeleteMediaType(m_mediaType);
  if (m_stopEvent) SetEvent(m_stopEvent);
  // Close still uses the stop event and the critical section, so both are destroyed after it.
  Close();
  if (m_stopEvent) CloseHandle(m_stopEvent);
  DeleteCriticalSection(&m_lock);
}

STDMETHODIMP CSharedMemory::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ISharedMemoryProvider) return GetInterface(static_cast<ISharedMemoryProvider*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

SharedSlotHeader* CSharedMemory::SlotAt(DWORD index) const {
  // Slots lie back to back, each a 40-byte header and its data: with a slot size of 1000, slot 2
  // starts 2080 bytes after the first.
  return reinterpret_cast<SharedSlotHeader*>(m_firstSlot + index * (40 + m_slotSize));
}

// Starts by closing any earlier session, and later failures also go through Close, which copes
// with a half-built object. SHARED_MEMORY_CREATE makes the caller the writer; adding
// SHARED_MEMORY_OPEN_EXISTING lets it fall back to a mapping that already exists.
STDMETHODIMP CSharedMemory::Open(LPCWSTR name, LONGLONG slotSize, DWORD slotCount, DWORD flags) {
  if (!name || !*name) return E_INVALIDARG;
  Close();
  m_name = name;
  m_providerMutex = new (std::nothrow) CSharedMutex(Format(L"%lsMutex", m_name).c_str());
  if (!m_providerMutex || !m_providerMutex->IsValid()) {
    Close();
    return E_OUTOFMEMORY;
  }

  // The stored media type as a 72-byte record and its format block.
  std::vector<BYTE> typeBlock;
  if (slotSize > 0 && (flags & SHARED_MEMORY_CREATE)) {
    if (slotCount < 1) slotCount = 1;
    if (m_mediaType) {
      SharedMediaTypeRecord record{};
      std::memcpy(record.majortype, &m_mediaType->majortype, 16);
      std::memcpy(record.subtype, &m_mediaType->subtype, 16);
      record.fixedSizeSamples = m_mediaType->bFixedSizeSamples;
      record.temporalCompression = m_mediaType->bTemporalCompression;
      record.sampleSize = m_mediaType->lSampleSize;
      std::memcpy(record.formattype, &m_mediaType->formattype, 16);
      record.formatSize = m_mediaType->cbFormat;
      typeBlock.resize(sizeof(record) + m_mediaType->cbFormat);
      std::memcpy(typeBlock.data(), &record, sizeof(record));
      if (m_mediaType->cbFormat) std::memcpy(typeBlock.data() + sizeof(record), m_mediaType->pbFormat, m_mediaType->cbFormat);
      // The size is stored in the 16-bit mediaTypeSize field, so the format block can be at most
      // 65535 - 72 = 65463 bytes.
      if (typeBlock.size() > 0xFFFF) {
        Close();
        return E_INVALIDARG;
      }
    }
    // Four slots of 1000 bytes with an 88-byte format block give 1040 * 4 + 160 + 40 = 4360 bytes.
    m_mappingSize = (slotSize + 40) * LONGLONG(slotCount) + LONGLONG(typeBlock.size()) + 40;
    m_slotSize = slotSize;
    m_slotCount = slotCount;
  } else {
    flags &= ~DWORD(SHARED_MEMORY_CREATE);
  }

  BOOL created = FALSE;
  if (flags & SHARED_MEMORY_CREATE) {
    m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, DWORD(ULONGLONG(m_mappingSize) >> 32),
                                   DWORD(m_mappingSize & 0xFFFFFFFF), m_name.c_str());
    // CreateFileMappingW also succeeds when the name exists, returning a handle to the existing
    // object. The last error tells the cases apart, so it must be read before another call changes
    // it.
    if (!m_mapping || GetLastError() == ERROR_ALREADY_EXISTS) {
      if (m_mapping) CloseHandle(m_mapping);
      m_mapping = nullptr;
      if (!(flags & SHARED_MEMORY_OPEN_EXISTING)) {
        Close();
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
      }
    } else {
      created = TRUE;
      m_writer = TRUE;
    }
  }
  if (!m_mapping) m_mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, m_name.c_str());
  if (m_mapping) m_view = MapViewOfFile(m_mapping, FILE_MAP_WRITE, 0, 0, 0);
  if (!m_mapping || !m_view) {
    // Read before Close, whose own system calls may overwrite it.
    const DWORD error = GetLastError();
    Close();
    return HRESULT_FROM_WIN32(error ? error : ERROR_FILE_NOT_FOUND);
  }

  HRESULT result = S_OK;
  if (created) {
    // Held as long as this object is the writer. If the process dies, the system releases it,
    // which is what WriterDied tests for.
    m_writerAlive = new (std::nothrow) CSharedMutex(Format(L"%lsMutexWriter", m_name).c_str());
    if (m_writerAlive) m_writerAlive->Lock(0);
    std::memset(m_view, 0, static_cast<size_t>(m_mappingSize));
    Header()->mediaTypeSize = static_cast<uint16_t>(typeBlock.size());
    m_firstSlot = static_cast<BYTE*>(m_view) + 40 + typeBlock.size();
    CSharedMutexLock lock(m_providerMutex);
    Header()->slotSize = m_slotSize;
    Header()->slotCount = m_slotCount;
    Header()->writerPresent = 1;
    Header()->flags = SHARED_FLAG_STOPPED;
    if (!typeBlock.empty()) std::memcpy(static_cast<BYTE*>(m_view) + 40, typeBlock.data(), typeBlock.size());
  } else {
    CSharedMutexLock lock(m_providerMutex);
    const DWORD typeSize = Header()->mediaTypeSize;
    m_slotSize = Header()->slotSize;
    m_slotCount = Header()->slotCount;
    m_mappingSize = (m_slotSize + 40) * LONGLONG(m_slotCount) + typeSize + 40;
    m_firstSlot = static_cast<BYTE*>(m_view) + 40 + typeSize;
    if (!(flags & SHARED_MEMORY_WRITER)) {
      // A reader counts itself before the check, so the second one sees 2 and is refused unless
      // several readers are allowed. Close then takes the count back to 1.
      ++Header()->clientCount;
      if (Header()->clientCount > 1 && Header()->severalReaders == 0) result = E_ACCESSDENIED;
    } else if (Header()->writerPresent == 0) {
      // The writer's place is free, so this process takes it over in the existing mapping.
      m_writerAlive = new (std::nothrow) CSharedMutex(Format(L"%lsMutexWriter", m_name).c_str());
      if (m_writerAlive) m_writerAlive->Lock(0);
      Header()->writerPresent = 1;
      m_writer = TRUE;
    }
    if (typeSize >= sizeof(SharedMediaTypeRecord)) {
      SharedMediaTypeRecord record;
      std::memcpy(&record, static_cast<BYTE*>(m_view) + 40, sizeof(record));
      if (sizeof(record) + record.formatSize <= typeSize) {
        if (m_mediaType) DeleteMediaType(m_mediaType);
        m_mediaType = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        if (m_mediaType) {
          // Zeroing keeps cbFormat at 0 if the format block can't be allocated, so it never
          // describes a null pbFormat.
          std::memset(m_mediaType, 0, sizeof(*m_mediaType));
          std::memcpy(&m_mediaType->majortype, record.majortype, 16);
          std::memcpy(&m_mediaType->subtype, record.subtype, 16);
          m_mediaType->bFixedSizeSamples = record.fixedSizeSamples;
          m_mediaType->bTemporalCompression = record.temporalCompression;
          m_mediaType->lSampleSize = record.sampleSize;
          std::memcpy(&m_mediaType->formattype, record.formattype, 16);
          if (record.formatSize) {
            m_mediaType->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(record.formatSize));
            if (m_mediaType->pbFormat) {
              std::memcpy(m_mediaType->pbFormat, static_cast<BYTE*>(m_view) + 40 + sizeof(record), record.formatSize);
              m_mediaType->cbFormat = record.formatSize;
            }
          }
        }
      }
    }
  }
  // Handled after the lock's scope has ended, because Close deletes the provider mutex that the
  // lock would still unlock.
  if (result == E_ACCESSDENIED) {
    Close();
    return result;
  }

  // Each process builds its own stream objects; the slot index in the mutex name makes them share
  // one mutex per slot.
  for (DWORD i = 0; i < m_slotCount; ++i) {
    CSharedStream* stream = new (std::nothrow)
        CSharedStream(this, Format(L"%lsMutexStream%d", m_name, int(i)).c_str(), i, SlotAt(i), m_slotSize);
    if (!stream) {
      Close();
      return E_OUTOFMEMORY;
    }
    m_streams.push_back(stream);
  }
  return S_OK;
}

STDMETHODIMP CSharedMemory::OpenExisting(LPCWSTR name) { return Open(name, 0, 0, SHARED_MEMORY_OPEN_EXISTING); }

// Reserves the slot with the lowest commit tick among those that qualify, polling every 10 ms
// unless the mode is SHARED_STREAM_NO_WAIT. Setting the stop event ends the wait with E_PENDING.
STDMETHODIMP CSharedMemory::GetWriteStream(ISharedStream2** stream, DWORD mode) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  if (!m_view) return E_UNEXPECTED;
  for (int attempt = 0;; ++attempt) {
    CSharedStream* found = nullptr;
    {
      CSharedMutexLock lock(m_providerMutex);
      if (lock.Owned()) {
        Header()->flags = 0;
        DWORD bestTick = 0;
        auto consider = [&](CSharedStream* s, bool ok) {
          if (ok && (!found || s->Slot()->commitTick < bestTick)) {
            found = s;
            bestTick = s->Slot()->commitTick;
          }
        };
        for (CSharedStream* s : m_streams) {
          const SharedSlotHeader* slot = s->Slot();
          consider(s, slot->state == SLOT_IDLE && slot->length == 0 && slot->readersRemaining == 0);
        }
        if (!found && mode == SHARED_STREAM_ANY) {
          for (CSharedStream* s : m_streams) {
            const SharedSlotHeader* slot = s->Slot();
            consider(s, slot->state == SLOT_IDLE && slot->length > 0 && slot->readersRemaining > 0);
          }
          // After five waits, roughly 50 ms, an idle slot with data qualifies even if no reader is
          // expected for it.
          if (!found && attempt >= 5) {
            for (CSharedStream* s : m_streams) consider(s, s->Slot()->state == SLOT_IDLE && s->Slot()->length > 0);
          }
        }
        if (found) {
          CSharedMutexLock slotLock(found->SlotMutex());
          // The number of read releases that will empty the slot: 3 clients with several readers
          // allowed give 3, and no client yet still gives 1.
          found->Slot()->readersRemaining =
              Header()->severalReaders ? uint16_t(Header()->clientCount > 0 ? Header()->clientCount : 1) : 1;
          // The state reserves the slot while the caller holds the stream; both mutexes are let go
          // before the return.
          found->Slot()->state = SLOT_WRITING;
        }
      }
    }
    if (found) {
      found->AddRef();
      *stream = found;
      return S_OK;
    }
    if (mode == SHARED_STREAM_NO_WAIT) return E_PENDING;
    if (WaitForSingleObject(m_stopEvent, 10) == WAIT_OBJECT_0) {
      ResetEvent(m_stopEvent);
      return E_PENDING;
    }
  }
}

STDMETHODIMP CSharedMemory::GetReadStream(ISharedStream2** stream, DWORD mode) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  if (mode == SHARED_STREAM_ANY) return E_INVALIDARG;
  if (!m_view) return E_UNEXPECTED;
  // A reader starts with the slots committed from the millisecond of its first call on.
  if (m_lastReadTick == 0) m_lastReadTick = GetTickCount() - 1;
  // Zero stands for not started, so a computed zero is moved to the neighbouring tick 0xFFFFFFFF.
  if (m_lastReadTick == 0) m_lastReadTick = DWORD(-1);
  for (;;) {
    CSharedStream* found = nullptr;
    {
      CSharedMutexLock lock(m_providerMutex);
      if (lock.Owned()) {
        for (CSharedStream* s : m_streams) {
          const SharedSlotHeader* slot = s->Slot();
          const bool ready = slot->state == SLOT_IDLE && slot->length > 0 && slot->readersRemaining > 0;
          // Ticks compare by their distance, so a wrap of the tick count keeps the order.
          if (ready && LONG(slot->commitTick - m_lastReadTick) > 0 &&
              (!found || LONG(slot->commitTick - found->Slot()->commitTick) < 0))
            found = s;
        }
        if (found) {
          CSharedMutexLock slotLock(found->SlotMutex());
          found->Slot()->state = SLOT_READING;
          // Moves past this commit, so a slot that stays ready for other readers isn't handed to
          // this one again.
          m_lastReadTick = found->Slot()->commitTick;
        }
      }
    }
    if (found) {
      found->AddRef();
      *stream = found;
      return S_OK;
    }
    if (mode == SHARED_STREAM_NO_WAIT) return E_PENDING;
    // Nothing more will come from a writer that died.
    if (!m_writer && WriterDied()) return HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE);
    if (WaitForSingleObject(m_stopEvent, 10) == WAIT_OBJECT_0) return E_PENDING;
  }
}

// Runs at a stream's last release. A written slot is committed, and a read slot becomes empty or
// goes back to ready.
void CSharedMemory::OnStreamReleased(CSharedStream* stream, LONGLONG highWater) {
  CSharedMutexLock lock(m_providerMutex);
  CSharedMutexLock slotLock(stream->SlotMutex());
  if (!slotLock.Owned()) return;
  SharedSlotHeader* slot = stream->Slot();
  // Commit ticks order the slots for the readers: two commits in the same millisecond must still
  // differ, or a reader that took the first would never take the second.
  DWORD tick = GetTickCount();
  if (lock.Owned()) {
    // With the clock at 1000 and another slot already stamped 1000, this commit gets 1001.
    for (CSharedStream* other : m_streams)
      if (LONG(other->Slot()->commitTick + 1 - tick) > 0) tick = other->Slot()->commitTick + 1;
  }
  if (slot->state == SLOT_WRITING) {
    // With nothing written through Write, a length set by SetLength stays in force.
    if (highWater > 0) slot->length = highWater;
    slot->state = SLOT_IDLE;
    slot->commitTick = tick;
  } else if (slot->state == SLOT_READING) {
    // The last expected reader empties the slot: length and reader count both zero is what
    // GetWriteStream looks for.
    if (slot->readersRemaining < 2) {
      slot->readersRemaining = 0;
      slot->length = 0;
      slot->commitTick = tick;
    } else {
      // The commit tick stays as it was, so readers that have not taken this commit still see it
      // as new.
      --slot->readersRemaining;
    }
    slot->state = SLOT_IDLE;
  }
}

// Tries the writer's mutex without waiting. A living writer holds it, giving TimedOut. Abandoned
// or Taken means nobody does, the latter when the mutex vanished with its last handle and is
// created afresh here. The writer itself must not ask: on its own thread a mutex can be locked
// again, which would look like a death.
BOOL CSharedMemory::WriterDied() {
  if (!m_view) return FALSE;
  CSharedMutexLock lock(m_providerMutex);
  if (!lock.Owned() || Header()->writerPresent == 0) return FALSE;
  CSharedMutex alive(Format(L"%lsMutexWriter", m_name).c_str());
  const CSharedMutex::Result probe = alive.Lock(0);
  if (probe == CSharedMutex::TimedOut || probe == CSharedMutex::Failed) return FALSE;
  alive.Unlock();
  // Makes later calls return early, and lets a later Open with SHARED_MEMORY_WRITER take over.
  Header()->writerPresent = 0;
  Header()->flags = SHARED_FLAG_STOPPED;
  MC_RUNTIME_LOG_ERROR(__FUNCTION__, "the writer of the shared memory ended without closing it", E_ABORT);
  return TRUE;
}

STDMETHODIMP_(BOOL) CSharedMemory::IsOpen() {
  EnterCriticalSection(&m_lock);
  const BOOL open = m_mapping != nullptr;
  LeaveCriticalSection(&m_lock);
  return open;
}

STDMETHODIMP_(BOOL) CSharedMemory::HasReadyStream() {
  if (!m_view) return FALSE;
  CSharedMutexLock lock(m_providerMutex);
  if (!lock.Owned()) return FALSE;
  for (CSharedStream* s : m_streams) {
    const SharedSlotHeader* slot = s->Slot();
    if (slot->state == SLOT_IDLE && slot->length > 0 && slot->readersRemaining > 0) return TRUE;
  }
  return FALSE;
}

STDMETHODIMP_(BOOL) CSharedMemory::HasEmptyStream() {
  if (!m_view) return FALSE;
  CSharedMutexLock lock(m_providerMutex);
  if (!lock.Owned()) return FALSE;
  for (CSharedStream* s : m_streams) {
    const SharedSlotHeader* slot = s->Slot();
    if (slot->state == SLOT_IDLE && slot->length == 0 && slot->readersRemaining == 0) return TRUE;
  }
  return FALSE;
}

STDMETHODIMP_(BOOL) CSharedMemory::IsWriter() {
  EnterCriticalSection(&m_lock);
  const BOOL writer = m_writer;
  LeaveCriticalSection(&m_lock);
  return writer;
}

// Asking WriterDied first clears the flag of a writer that ended without Close, so the header read
// below is current.
STDMETHODIMP_(BOOL) CSharedMemory::IsWriterPresent() {
  if (m_writer) return TRUE;
  if (!m_view || WriterDied()) return FALSE;
  CSharedMutexLock lock(m_providerMutex);
  return lock.Owned() ? Header()->writerPresent != 0 : FALSE;
}

STDMETHODIMP_(DWORD) CSharedMemory::GetClientCount() { return m_view ? Header()->clientCount : 0; }

STDMETHODIMP_(DWORD) CSharedMemory::GetStreamCount() {
  EnterCriticalSection(&m_lock);
  const DWORD count = m_slotCount;
  LeaveCriticalSection(&m_lock);
  return count;
}

STDMETHODIMP_(BOOL) CSharedMemory::GetSeveralReaders() { return m_view ? Header()->severalReaders != 0 : FALSE; }

// Reserved to the writer. The setting decides whether Open admits a second reader and how many
// reads GetWriteStream expects.
STDMETHODIMP CSharedMemory::SetSeveralReaders(BOOL value) {
  if (!m_writer || !m_view) return E_ACCESSDENIED;
  Header()->severalReaders = value ? 1 : 0;
  for (CSharedStream* s : m_streams) {
    CSharedMutexLock lock(s->SlotMutex());
    if (lock.Owned()) s->Slot()->readersRemaining = 1;
  }
  return S_OK;
}

STDMETHODIMP_(BOOL) CSharedMemory::IsStopped() {
  return m_view ? (Header()->flags & SHARED_FLAG_STOPPED) != 0 : FALSE;
}

// The event wakes threads waiting on this object; the header flag is what other processes see.
STDMETHODIMP CSharedMemory::SetStopped() {
  SetEvent(m_stopEvent);
  if (m_view) Header()->flags |= SHARED_FLAG_STOPPED;
  return S_OK;
}

STDMETHODIMP CSharedMemory::ClearStopped() {
  ResetEvent(m_stopEvent);
  if (m_view) Header()->flags = 0;
  return S_OK;
}

STDMETHODIMP_(LONGLONG) CSharedMemory::GetStreamSize() {
  EnterCriticalSection(&m_lock);
  const LONGLONG size = m_slotSize;
  LeaveCriticalSection(&m_lock);
  return size;
}

STDMETHODIMP CSharedMemory::DropReadyStreams() {
  if (!m_view) return S_OK;
  CSharedMutexLock lock(m_providerMutex);
  for (CSharedStream* s : m_streams) {
    const SharedSlotHeader* slot = s->Slot();
    if (slot->state == SLOT_IDLE && slot->length > 0 && slot->readersRemaining > 0) s->ResetLength();
  }
  return S_OK;
}

STDMETHODIMP CSharedMemory::GetVersion(WORD* major, WORD* minor) {
  if (!major || !minor) return E_INVALIDARG;
  *major = 1;
  *minor = 2;
  return S_OK;
}

// The type goes into the mapping at creation, so it can't change while one is open. It survives
// Close, which Open calls first.
STDMETHODIMP CSharedMemory::SetMediaType(const AM_MEDIA_TYPE* type) {
  if (m_mapping) return VFW_E_ALREADY_CONNECTED;
  if (m_mediaType) DeleteMediaType(m_mediaType);
  m_mediaType = type ? CreateMediaType(type) : nullptr;
  return S_OK;
}

STDMETHODIMP CSharedMemory::GetMediaType(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  if (!m_mediaType) return VFW_E_NO_TYPES;
  *type = CreateMediaType(m_mediaType);
  return *type ? S_OK : E_OUTOFMEMORY;
}

// Updates the shared header first, then waits for the streams, and drops the view and the handles
// last, since streams in use point into the view.
STDMETHODIMP CSharedMemory::Close() {
  SetEvent(m_stopEvent);
  Sleep(10);
  if (m_view && m_providerMutex) {
    CSharedMutexLock lock(m_providerMutex);
    if (m_writer) {
      Header()->flags = SHARED_FLAG_STOPPED;
      Header()->writerPresent = 0;
    } else if (Header()->clientCount > 0) {
      --Header()->clientCount;
    }
  }
  bool leaked = false;
  for (CSharedStream* s : m_streams) {
    if (!m_writer && m_providerMutex) {
      CSharedMutexLock lock(m_providerMutex);
      CSharedMutexLock slotLock(s->SlotMutex());
      if (slotLock.Owned()) s->Slot()->readersRemaining = 0;
    }
    DWORD waited = 0;
    while (s->RefCount() > 0 && waited < kCloseWaitLimitMs) {
      Sleep(50);
      waited += 50;
    }
    if (s->RefCount() > 0) {
      // Still held by someone in this process: keep the object (and so the view) alive.
      MC_RUNTIME_LOG_ERROR(__FUNCTION__, "a shared stream is still in use at close", E_UNEXPECTED);
      leaked = true;
      continue;
    }
    delete s;
  }
  m_streams.clear();
  EnterCriticalSection(&m_lock);
  // Otherwise waits after the next Open would end at once.
  ResetEvent(m_stopEvent);
  m_slotSize = 0;
  m_slotCount = 0;
  m_mappingSize = 0;
  if (m_view && !leaked) UnmapViewOfFile(m_view);
  m_view = nullptr;
  m_firstSlot = nullptr;
  delete m_providerMutex;
  m_providerMutex = nullptr;
  // Released after writerPresent was cleared, so an orderly end isn't taken for a death.
  if (m_writerAlive) {
    m_writerAlive->Unlock();
    delete m_writerAlive;
    m_writerAlive = nullptr;
  }
  if (m_mapping) CloseHandle(m_mapping);
  m_mapping = nullptr;
  m_name.clear();
  m_lastReadTick = 0;
  m_writer = FALSE;
  LeaveCriticalSection(&m_lock);
  return S_OK;
}
