// A stream over one slot of a shared-memory provider's mapping.
#pragma once

#include <atomic>
#include <string>

#include "CSharedMutex.h"
#include "SharedMemoryInterfaces.h"
#include "SharedMemoryLayout.h"

class CSharedMemory;

// Reference counting here hands the slot back rather than freeing the object: a provider-owned
// stream stays allocated, and its last Release makes the provider commit or free the slot.
class CSharedStream : public ISharedStream2 {
 public:
  // owner null: a stand-alone stream, deleted at its last release.
  CSharedStream(CSharedMemory* owner, LPCWSTR mutexName, DWORD index, SharedSlotHeader* slot, LONGLONG size);
  virtual ~CSharedStream();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Read(void* buffer, ULONG count, ULONG* read) override;
  STDMETHODIMP Write(const void* buffer, ULONG count, ULONG* written) override;
  STDMETHODIMP Seek(LARGE_INTEGER offset, DWORD origin, ULARGE_INTEGER* position) override;
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override;
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override;
  STDMETHODIMP Clone(IStream** stream) override;

  STDMETHODIMP_(BOOL) HasData() override;
  STDMETHODIMP_(LONGLONG) GetLength() override;
  STDMETHODIMP SetLength(LONGLONG length) override;
  STDMETHODIMP SetTimes(LONGLONG start, LONGLONG stop) override;
  STDMETHODIMP GetTimes(LONGLONG* start, LONGLONG* stop) override;
  STDMETHODIMP SetUserValue(WORD value) override;
  STDMETHODIMP GetUserValue(WORD* value) override;
  STDMETHODIMP ResetLength() override;
  STDMETHODIMP GetBuffer(BYTE** buffer) override;

  // Close polls this to see whether a caller still holds the stream; the provider's own pointer
  // isn't counted.
  LONG RefCount() const { return m_refCount; }
  SharedSlotHeader* Slot() const { return m_slot; }
  CSharedMutex* SlotMutex() { return &m_slotMutex; }

 private:
  std::atomic<LONG> m_refCount{0};
  CSharedMemory* m_owner;
  // Kept so that Clone can open the same named mutex.
  std::wstring m_mutexName;
  CSharedMutex m_slotMutex;
  DWORD m_index;
  LONGLONG m_position = 0;
  // Capacity of the slot's data area in bytes, not the length of the data in it.
  LONGLONG m_size;
  // Furthest end of a Write since the last reset; when above zero, the provider stores it as the
  // slot's length at release.
  LONGLONG m_highWater = 0;
  BYTE* m_data;
  // Guards the count and the high-water mark between threads; the slot header is guarded by the
  // slot mutex.
  CRITICAL_SECTION m_lock;
  SharedSlotHeader* m_slot;
};
