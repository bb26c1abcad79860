/*
 * Gives COM stream access to one slot of the mapping. Read, Write and Seek move a private position
 * over the slot's data area, and Write also records how far it got. The length in the shared
 * header changes when SetLength sets it or when the last Release passes that mark to the provider,
 * which commits it. Header fields are accessed here under the slot mutex, while the critical
 * section guards the reference count and the high-water mark between threads of this process.
 */
#include "SharedMemory/CSharedStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "SharedMemory/CSharedMemory.h"

CSharedStream::CSharedStream(CSharedMemory* owner, LPCWSTR mutexName, DWORD index, SharedSlotHeader* slot,
                             LONGLONG size)
    : m_owner(owner),
      m_mutexName(mutexName ? mutexName : L""),
      m_slotMutex(mutexName),
      m_index(index),
      m_size(size),
      m_data(reinterpret_cast<BYTE*>(slot) + sizeof(SharedSlotHeader)),
      m_slot(slot) {
  InitializeCriticalSection(&m_lock);
}

CSharedStream::~CSharedStream() { DeleteCriticalSection(&m_lock); }

STDMETHODIMP CSharedStream::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_ISharedStream || riid == IID_ISharedStream2 || riid == IID_IStream ||
      riid == IID_ISequentialStream || riid == IID_IUnknown) {
    *ppv = static_cast<ISharedStream2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CSharedStream::AddRef() {
  EnterCriticalSection(&m_lock);
  const LONG count = ++m_refCount;
  LeaveCriticalSection(&m_lock);
  return static_cast<ULONG>(count);
}

STDMETHODIMP_(ULONG) CSharedStream::Release() {
  EnterCriticalSection(&m_lock);
  const LONG count = m_refCount > 0 ? --m_refCount : 0;
  // Taken before the reset, so the provider gets this use's mark and the next use of the slot
  // starts at 0.
  const LONGLONG highWater = m_highWater;
  if (count == 0) m_highWater = 0;
  LeaveCriticalSection(&m_lock);
  if (count > 0) return static_cast<ULONG>(count);
  // A clone has no owner and doesn't touch the slot's state when it goes.
  if (!m_owner) {
    delete this;
    return 0;
  }
  m_position = 0;
  m_owner->OnStreamReleased(this, highWater);
  return 0;
}

STDMETHODIMP CSharedStream::Read(void* buffer, ULONG count, ULONG* read) {
  if (read) *read = 0;
  if (!buffer) return E_POINTER;
  LONGLONG n = count;
  // The limit is the slot's capacity, not its data length. With a size of 100 and a position of
  // 90, asking for 20 copies 10; the next call fails.
  if (m_position + n > m_size) n = m_size - m_position;
  if (n <= 0) return E_FAIL;
  std::memcpy(buffer, m_data + m_position, static_cast<size_t>(n));
  m_position += n;
  if (read) *read = static_cast<ULONG>(n);
  return S_OK;
}

STDMETHODIMP CSharedStream::Write(const void* buffer, ULONG count, ULONG* written) {
  if (written) *written = 0;
  if (!buffer) return E_POINTER;
  LONGLONG n = count;
  if (m_position + n > m_size) n = m_size - m_position;
  if (n <= 0) return E_FAIL;
  std::memcpy(m_data + m_position, buffer, static_cast<size_t>(n));
  m_position += n;
  EnterCriticalSection(&m_lock);
  // The maximum keeps the length when a writer seeks back to patch earlier bytes.
  m_highWater = std::max(m_highWater, m_position);
  LeaveCriticalSection(&m_lock);
  if (written) *written = static_cast<ULONG>(n);
  return S_OK;
}

STDMETHODIMP CSharedStream::Seek(LARGE_INTEGER offset, DWORD origin, ULARGE_INTEGER* position) {
  LONGLONG target;
  switch (origin) {
    case STREAM_SEEK_SET: target = offset.QuadPart; break;
    case STREAM_SEEK_CUR: target = m_position + offset.QuadPart; break;
    // Counts from the end of the slot's capacity: size 100 and offset -10 give 90.
    case STREAM_SEEK_END: target = m_size + offset.QuadPart; break;
    default: return E_INVALIDARG;
  }
  // Positions stay inside the slot.
  m_position = std::clamp<LONGLONG>(target, 0, m_size);
  if (position) position->QuadPart = static_cast<ULONGLONG>(m_position);
  return S_OK;
}

// Sets the data length; the slot's capacity is fixed.
STDMETHODIMP CSharedStream::SetSize(ULARGE_INTEGER size) { return SetLength(static_cast<LONGLONG>(size.QuadPart)); }

STDMETHODIMP CSharedStream::Stat(STATSTG* stat, DWORD) {
  if (!stat) return E_POINTER;
  std::memset(stat, 0, sizeof(*stat));
  stat->type = STGTY_STREAM;
  stat->cbSize.QuadPart = static_cast<ULONGLONG>(m_size);
  return S_OK;
}

STDMETHODIMP CSharedStream::Clone(IStream** stream) {
  if (!stream) return E_POINTER;
  // The clone uses the same memory and named mutex but has its own position and mark. Close
  // doesn't wait for it, so it must be released before the provider unmaps the view.
  CSharedStream* clone = new (std::nothrow) CSharedStream(nullptr, m_mutexName.c_str(), m_index, m_slot, m_size);
  if (!clone) return E_OUTOFMEMORY;
  clone->m_position = m_position;
  clone->AddRef();
  *stream = clone;
  return S_OK;
}

STDMETHODIMP_(BOOL) CSharedStream::HasData() { return GetLength() > 0; }

STDMETHODIMP_(LONGLONG) CSharedStream::GetLength() {
  // The mark covers bytes written but not yet committed; the stored length covers committed data
  // or an explicit SetLength.
  EnterCriticalSection(&m_lock);
  LONGLONG length = m_highWater;
  LeaveCriticalSection(&m_lock);
  CSharedMutexLock lock(&m_slotMutex);
  if (lock.Owned()) length = std::max<LONGLONG>(length, m_slot->length);
  return length;
}

STDMETHODIMP CSharedStream::SetLength(LONGLONG length) {
  EnterCriticalSection(&m_lock);
  // Otherwise the old mark would replace the explicit length at release: after writing 800 bytes,
  // SetLength(500) leaves 500.
  m_highWater = 0;
  LeaveCriticalSection(&m_lock);
  CSharedMutexLock lock(&m_slotMutex);
  if (lock.Owned()) m_slot->length = std::clamp<LONGLONG>(length, 0, m_size);
  return S_OK;
}

STDMETHODIMP CSharedStream::SetTimes(LONGLONG start, LONGLONG stop) {
  CSharedMutexLock lock(&m_slotMutex);
  if (lock.Owned()) {
    m_slot->start = start;
    m_slot->stop = stop;
  }
  return S_OK;
}

STDMETHODIMP CSharedStream::GetTimes(LONGLONG* start, LONGLONG* stop) {
  if (!start && !stop) return E_INVALIDARG;
  CSharedMutexLock lock(&m_slotMutex);
  if (lock.Owned()) {
    if (start) *start = m_slot->start;
    if (stop) *stop = m_slot->stop;
  }
  return S_OK;
}

STDMETHODIMP CSharedStream::SetUserValue(WORD value) {
  CSharedMutexLock lock(&m_slotMutex);
  if (lock.Owned()) m_slot->userValue = value;
  return S_OK;
}

STDMETHODIMP CSharedStream::GetUserValue(WORD* value) {
  if (!value) return E_INVALIDARG;
  CSharedMutexLock lock(&m_slotMutex);
  if (lock.Owned()) *value = m_slot->userValue;
  return S_OK;
}

STDMETHODIMP CSharedStream::ResetLength() { return SetLength(0); }

STDMETHODIMP CSharedStream::GetBuffer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = m_data;
  return S_OK;
}
