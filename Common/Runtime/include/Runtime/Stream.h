// IStream over one fixed block of bytes: a block of its own or a read-only view of a module's
// resource. The stream never grows. Created with a reference count of 0: the creator either asks for
// IStream (and later releases it) or uses the object directly and deletes it.
#pragma once

#include <Com/Stream.h>

class CStream : public IStream {
 public:
  // A zero-filled block of size bytes (sizes from 4 GiB up, or a failed allocation, give an empty stream).
  explicit CStream(ULONGLONG size);
  // A view of the resource (module, name, type); an empty stream when it is not found. Writes are
  // refused with STG_E_ACCESSDENIED.
  CStream(LPCWSTR type, LPCWSTR name, HMODULE module);
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // Reads from the position; E_FAIL when nothing is left to read (or count is 0).
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  // Writes at the position, cut short at the end of the block; E_FAIL when nothing fits (or cb is 0).
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  // The position stays inside the block: a result past the end stops at the end, before the start at 0.
  STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
  STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
  STDMETHODIMP Commit(DWORD grfCommitFlags) override;
  STDMETHODIMP Revert() override;
  STDMETHODIMP LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  // Type STGTY_STREAM and the size; never a name.
  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  // A stream over the same bytes at position 0 with a count of 0 (read-only when this one is); this
  // stream must outlive it.
  STDMETHODIMP Clone(IStream** ppstm) override;

  virtual ~CStream();

  enum Ownership : DWORD { SharedBlock = 0, OwnBlock = 1, ResourceView = 2 };

  volatile LONG m_refCount;
  BYTE* m_data;
  ULONGLONG m_position;
  // Bytes in the block; creators may read it directly.
  ULONGLONG m_size;
  DWORD m_ownership;

 private:
  // A clone: shares data, frees nothing.
  CStream(BYTE* data, ULONGLONG size, bool readOnly);

  // Resource views and their clones refuse writes.
  bool m_readOnly;
};
