/*
 * Gives a global memory block the COM IStream interface. CreateStreamOnHGlobal adopts the caller's
 * block or allocates one and puts it in a Shared record, which a stream and its clones hold
 * together. Methods that touch the block or the position take the record's mutex, since clones may
 * run on other threads. Growth goes through GlobalReAlloc and counts as success only if the handle
 * stays the same, because the clones go on using it. When the last stream is gone, the record's
 * destructor frees the block if that was requested.
 */
#include "HGlobalStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace mc::com {
namespace {

// Private interface id by which GetHGlobalFromStream recognises these streams.
// {5B0D3C1E-8E41-4C8B-9F5A-3D6E2B7A9C10}
constexpr GUID kHGlobalStreamId = {0x5B0D3C1E, 0x8E41, 0x4C8B, {0x9F, 0x5A, 0x3D, 0x6E, 0x2B, 0x7A, 0x9C, 0x10}};

// Upper limit of CopyTo's buffer, so a huge count does not allocate that much memory at once.
constexpr ULONG kCopyChunk = 64 * 1024;

}  // namespace

// Runs when the last stream sharing the block drops its shared_ptr, so a clone can outlive the
// stream it came from.
HGlobalStream::Shared::~Shared() {
  if (deleteOnRelease && handle) GlobalFree(handle);
}

HGlobalStream::HGlobalStream(std::shared_ptr<Shared> shared, ULONGLONG position)
    : shared_(std::move(shared)), position_(position) {}

// The result is borrowed: it is valid only while the caller keeps its own reference to the stream.
HGlobalStream* HGlobalStream::From(IStream* stream) {
  if (!stream) return nullptr;
  void* self = nullptr;
  if (FAILED(stream->QueryInterface(kHGlobalStreamId, &self))) return nullptr;
  return static_cast<HGlobalStream*>(self);  // no reference added for the private id
}

STDMETHODIMP HGlobalStream::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The pointer is stored as HGlobalStream*, the type that From casts back to from void*. AddRef
  // is left out here, so From has nothing to release.
  if (riid == kHGlobalStreamId) {
    *ppv = this;
    return S_OK;
  }
  if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
    *ppv = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) HGlobalStream::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) HGlobalStream::Release() {
  // The count is kept in a local because no member may be read once the object has deleted itself.
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// Reading at or past the end succeeds with a count of 0, and a read that reaches the end is cut
// short: with size 10, position 7 and cb 8 it delivers 3 bytes.
STDMETHODIMP HGlobalStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  // The size is asked for each time, since a clone may have resized the block in between.
  const ULONGLONG size = GlobalSize(shared_->handle);
  ULONG count = position_ >= size ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, size - position_));
  if (count) {
    auto* data = static_cast<const BYTE*>(GlobalLock(shared_->handle));
    if (!data) return STG_E_READFAULT;
    std::memcpy(pv, data + position_, count);
    GlobalUnlock(shared_->handle);
    position_ += count;
  }
  if (pcbRead) *pcbRead = count;
  return S_OK;
}

STDMETHODIMP HGlobalStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  if (!cb) return S_OK;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  // The position may lie past the end. With size 4, position 10 and cb 2 the block grows to 12,
  // and GMEM_ZEROINIT makes the gap, bytes 4 to 9, read as zeros.
  const ULONGLONG end = position_ + cb;
  if (end > GlobalSize(shared_->handle)) {
    // GMEM_MOVEABLE is not passed, so a fixed block that is too small is refused instead of
    // getting a new handle. A moveable block that is locked elsewhere and would have to move is
    // refused too. In both cases the data and the position stay as they were.
    if (end > static_cast<ULONGLONG>(SIZE_MAX) ||
        GlobalReAlloc(shared_->handle, static_cast<SIZE_T>(end), GMEM_ZEROINIT) != shared_->handle)
      return STG_E_MEDIUMFULL;
  }
  auto* data = static_cast<BYTE*>(GlobalLock(shared_->handle));
  if (!data) return STG_E_WRITEFAULT;
  std::memcpy(data + position_, pv, cb);
  GlobalUnlock(shared_->handle);
  position_ = end;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

// Moves only this stream's position. A target past the end is accepted and does not resize the
// block; Write fills the gap later.
STDMETHODIMP HGlobalStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  long long base;
  switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<long long>(position_); break;
    case STREAM_SEEK_END: base = static_cast<long long>(GlobalSize(shared_->handle)); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  long long target;
  // With size 10, an offset of -4 from the end gives 6, while -11 gives a negative target and
  // fails. The position is assigned only after this check, so a failed seek changes nothing.
  if (__builtin_add_overflow(base, dlibMove.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
  position_ = static_cast<ULONGLONG>(target);
  if (plibNewPosition) plibNewPosition->QuadPart = position_;
  return S_OK;
}

// The position is left alone. After a shrink it may lie past the end, where Read delivers 0 bytes.
STDMETHODIMP HGlobalStream::SetSize(ULARGE_INTEGER libNewSize) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (libNewSize.QuadPart > static_cast<ULONGLONG>(SIZE_MAX)) return STG_E_MEDIUMFULL;
  if (GlobalReAlloc(shared_->handle, static_cast<SIZE_T>(libNewSize.QuadPart), GMEM_ZEROINIT) !=
      shared_->handle)
    return STG_E_MEDIUMFULL;
  return S_OK;
}

// Both streams advance from their current positions. Reaching the end of the source before cb
// bytes is still S_OK; the counts tell the caller how much was copied.
STDMETHODIMP HGlobalStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) {
  if (pcbRead) pcbRead->QuadPart = 0;
  if (pcbWritten) pcbWritten->QuadPart = 0;
  if (!pstm) return STG_E_INVALIDPOINTER;
  std::vector<BYTE> buffer;
  ULONGLONG left = cb.QuadPart;
  HRESULT hr = S_OK;
  while (left > 0) {
    // The target may share this block (a clone): copy through a buffer, never holding the lock while writing.
    buffer.resize(static_cast<size_t>(std::min<ULONGLONG>(left, kCopyChunk)));
    ULONG got = 0;
    hr = Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got);
    if (FAILED(hr) || got == 0) break;
    if (pcbRead) pcbRead->QuadPart += got;
    ULONG put = 0;
    hr = pstm->Write(buffer.data(), got, &put);
    // Added before the result is checked, so bytes taken by a write that then failed are still
    // reported.
    if (pcbWritten) pcbWritten->QuadPart += put;
    if (FAILED(hr)) break;
    // A target may report success yet take less than offered. That becomes an error, because the
    // source has already advanced past the bytes that were not taken.
    if (put < got) {
      hr = STG_E_MEDIUMFULL;
      break;
    }
    left -= got;
  }
  return hr;
}

// Write changes the block directly, so no data is pending here.
STDMETHODIMP HGlobalStream::Commit(DWORD) { return S_OK; }

STDMETHODIMP HGlobalStream::Revert() { return S_OK; }

// Region locks are not supported.
STDMETHODIMP HGlobalStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

STDMETHODIMP HGlobalStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

// The structure is cleared first, so the name stays null whatever the flag asks for, and the
// caller has no string to free.
STDMETHODIMP HGlobalStream::Stat(STATSTG* pstatstg, DWORD) {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  std::memset(pstatstg, 0, sizeof *pstatstg);
  pstatstg->type = STGTY_STREAM;
  pstatstg->cbSize.QuadPart = GlobalSize(shared_->handle);
  pstatstg->grfMode = 2;  // read and write
  return S_OK;
}

// The clone starts at the current position and moves on its own from then on, but writes through
// either stream are seen by both. The caller receives the clone's first reference.
STDMETHODIMP HGlobalStream::Clone(IStream** ppstm) {
  if (!ppstm) return STG_E_INVALIDPOINTER;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  *ppstm = new (std::nothrow) HGlobalStream(shared_, position_);
  return *ppstm ? S_OK : E_OUTOFMEMORY;
}

}  // namespace mc::com

extern "C" {

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  auto shared = std::make_shared<mc::com::HGlobalStream::Shared>();
  if (hGlobal) {
    // Locking serves only as a test that the handle is known. It is undone at once, since a lock
    // left in place would keep a moveable block from growing.
    if (!GlobalLock(hGlobal)) return E_INVALIDARG;
    GlobalUnlock(hGlobal);
    shared->handle = hGlobal;
  } else {
    // A moveable block keeps its handle while its memory moves, which Write and SetSize depend on
    // to grow it.
    shared->handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
    if (!shared->handle) return E_OUTOFMEMORY;
  }
  // Set only once a usable handle is stored.
  shared->deleteOnRelease = fDeleteOnRelease != FALSE;
  *ppstm = new (std::nothrow) mc::com::HGlobalStream(shared, 0);
  if (!*ppstm) {
    shared->deleteOnRelease = !hGlobal;  // free only a block made here
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Ownership stays as it was: with deleteOnRelease set, the streams still free this handle at the
// end.
HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  if (!phglobal) return E_INVALIDARG;
  *phglobal = nullptr;
  auto* stream = mc::com::HGlobalStream::From(pstm);
  if (!stream) return E_INVALIDARG;
  *phglobal = stream->Handle();
  return S_OK;
}

}  // extern "C"
