// A minimal read and write IStream over a fixed block of memory or a module resource; its size never
// changes. Reading at the end answers E_FAIL.
#pragma once

#include <Com/Stream.h>
#include <Win32/WinTypes.h>

class CStream : public IStream {
 public:
  enum Kind { kBorrowed = 0, kOwned = 1, kResource = 2 };

  // Borrowed memory stays the caller's; owned memory (CoTaskMemAlloc) is freed with the stream.
  CStream(void* data, ULONGLONG size, Kind kind);
  // The resource of type "BIN" with that id in the module; an empty stream when there is none.
  CStream(HMODULE module, UINT id);

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) override;
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) override;
  STDMETHOD(CopyTo)(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override;
  STDMETHOD(Commit)(DWORD grfCommitFlags) override;
  STDMETHOD(Revert)() override;
  STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
  STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) override;
  STDMETHOD(Clone)(IStream** ppstm) override;

 private:
  virtual ~CStream();

  LONG m_refs;
  BYTE* m_data;
  ULONGLONG m_position;
  ULONGLONG m_size;
  Kind m_kind;
};
