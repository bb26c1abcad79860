// Hands fixed-size blocks from one writer process to reader processes through a named mapping
// of slots; each slot is handed out as a CSharedStream.
#pragma once

#include <DirectShow/BaseClasses/CUnknown.h>

#include <string>
#include <vector>

#include "CSharedMutex.h"
#include "CSharedStream.h"
#include "SharedMemoryInterfaces.h"

class CSharedMemory : public CUnknown, public ISharedMemoryProvider {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  CSharedMemory(LPUNKNOWN outer, HRESULT* phr);
  ~CSharedMemory() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP Open(LPCWSTR name, LONGLONG slotSize, DWORD slotCount, DWORD flags) override;
  STDMETHODIMP OpenExisting(LPCWSTR name) override;
  STDMETHODIMP GetReadStream(ISharedStream2** stream, DWORD mode) override;
  STDMETHODIMP GetWriteStream(ISharedStream2** stream, DWORD mode) override;
  STDMETHODIMP_(BOOL) IsOpen() override;
  STDMETHODIMP_(BOOL) HasReadyStream() override;
  STDMETHODIMP_(BOOL) HasEmptyStream() override;
  STDMETHODIMP_(BOOL) IsWriter() override;
  // For a reader: FALSE also when the writer's process ended without closing.
  STDMETHODIMP_(BOOL) IsWriterPresent() override;
  STDMETHODIMP_(DWORD) GetClientCount() override;
  STDMETHODIMP_(DWORD) GetStreamCount() override;
  STDMETHODIMP_(BOOL) GetSeveralReaders() override;
  STDMETHODIMP SetSeveralReaders(BOOL value) override;
  STDMETHODIMP_(BOOL) IsStopped() override;
  STDMETHODIMP SetStopped() override;
  STDMETHODIMP ClearStopped() override;
  STDMETHODIMP_(LONGLONG) GetStreamSize() override;
  STDMETHODIMP DropReadyStreams() override;
  STDMETHODIMP GetVersion(WORD* major, WORD* minor) override;
  STDMETHODIMP SetMediaType(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override;
  STDMETHODIMP Close() override;

  // The last reference of a handed-out stream went: the slot moves on in its cycle.
  void OnStreamReleased(CSharedStream* stream, LONGLONG highWater);

  // Offset of slot i from the start of the mapping.
  static LONGLONG SlotOffset(LONGLONG slotSize, DWORD mediaTypeSize, DWORD index) {
    return 40 + LONGLONG(mediaTypeSize) + LONGLONG(index) * (40 + slotSize);
  }

 private:
  SharedMemoryHeader* Header() const { return static_cast<SharedMemoryHeader*>(m_view); }
  SharedSlotHeader* SlotAt(DWORD index) const;
  // TRUE when the writer's liveness mutex shows it gone (marks it absent in the header).
  BOOL WriterDied();

  void* m_view = nullptr;
  BOOL m_writer = FALSE;
  CSharedMutex* m_providerMutex = nullptr;
  CSharedMutex* m_writerAlive = nullptr;  // held by the writer for as long as it is open
  BYTE* m_firstSlot = nullptr;
  HANDLE m_mapping = nullptr;
  DWORD m_slotCount = 0;
  LONGLONG m_slotSize = 0;
  LONGLONG m_mappingSize = 0;
  std::wstring m_name;
  CRITICAL_SECTION m_lock;
  HANDLE m_stopEvent;
  std::vector<CSharedStream*> m_streams;
  DWORD m_lastReadTick = 0;
  AM_MEDIA_TYPE* m_mediaType = nullptr;
};
