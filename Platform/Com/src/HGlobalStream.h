// IStream over a global memory block; clones share the block and keep their own position.
#pragma once

#include "Com/Stream.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace mc::com {

// Lives by its reference count: the destructor is private, so Release is the way to end an
// instance.
class HGlobalStream final : public IStream {
 public:
  // One record per block made into a stream, held by the stream and its clones. The mutex guards
  // the block's contents and also the position of each stream using it.
  struct Shared {
    std::mutex mutex;
    HGLOBAL handle = nullptr;
    bool deleteOnRelease = false;
    ~Shared();
  };

  HGlobalStream(std::shared_ptr<Shared> shared, ULONGLONG position);

  // The stream's block when the pointer is one of these streams, else null.
  static HGlobalStream* From(IStream* stream);
  // Needs no lock: the handle is set before the first stream exists and does not change
  // afterwards.
  HGLOBAL Handle() const { return shared_->handle; }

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
  ~HGlobalStream() = default;

  // Starts at 1 for the creator, so CreateStreamOnHGlobal and Clone hand out a new stream without
  // AddRef.
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<Shared> shared_;
  // Byte offset from the start of the block; it may exceed the block's size.
  ULONGLONG position_;
};

}  // namespace mc::com
