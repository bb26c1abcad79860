/*
 * An IStream over one fixed block of memory, which is a zeroed block of its own, a module resource
 * or a block belonging to the caller. The constructors choose the source and record in m_ownership
 * whether the destructor frees it. Read, Write and Seek share m_position, which stays between 0
 * and m_size, and the block never grows. The reference count starts at 0, so a creator must call
 * AddRef before a matching Release.
 */
#include <Runtime/Stream.h>

#include <Com/Com.h>
#include <Win32/Interlocked.h>
#include <Win32/Resources.h>

#include <cstring>
#include <new>

CStream::CStream(ULONGLONG size)
    : m_refCount(0), m_data(nullptr), m_position(0), m_size(0), m_ownership(OwnBlock), m_readOnly(false) {
  // A size of zero, a size above 0xFFFFFFFF or a failed allocation leaves an empty stream with
  // null data; Read and Write then return E_FAIL.
  if (size == 0 || size > 0xFFFFFFFFull) return;
  m_data = static_cast<BYTE*>(CoTaskMemAlloc(static_cast<SIZE_T>(size)));
  if (!m_data) return;
  std::memset(m_data, 0, static_cast<size_t>(size));
  m_size = size;
}

CStream::CStream(LPCWSTR type, LPCWSTR name, HMODULE module)
    : m_refCount(0), m_data(nullptr), m_position(0), m_size(0), m_ownership(ResourceView), m_readOnly(true) {
  HRSRC resource = FindResourceW(module, name, type);
  if (!resource) return;
  DWORD size = SizeofResource(module, resource);
  if (size == 0) return;
  // Read-only memory of the module: never written through (m_readOnly) and never freed.
  m_data = static_cast<BYTE*>(LockResource(LoadResource(module, resource)));
  if (m_data) m_size = size;
}

// The block is neither copied nor freed, so it must outlive the stream. Null data forces the size
// to 0.
CStream::CStream(BYTE* data, ULONGLONG size, bool readOnly)
    : m_refCount(0),
      m_data(data),
      m_position(0),
      m_size(data ? size : 0),
      m_ownership(SharedBlock),
      m_readOnly(readOnly) {}

CStream::~CStream() {
  if (m_ownership == OwnBlock) CoTaskMemFree(m_data);
}

STDMETHODIMP CStream::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IStream || riid == IID_ISequentialStream || riid == IID_IUnknown) {
    *ppv = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CStream::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refCount)); }

STDMETHODIMP_(ULONG) CStream::Release() {
  LONG count = InterlockedDecrement(&m_refCount);
  if (count <= 0) {
    delete this;
    return 0;
  }
  return static_cast<ULONG>(count);
}

STDMETHODIMP CStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  ULONGLONG left = m_position < m_size ? m_size - m_position : 0;
  // The count is cut to what is left: with size 10 and position 8, asking for 4 bytes reads 2 and
  // returns S_OK. Callers must look at pcbRead.
  ULONG count = cb > left ? static_cast<ULONG>(left) : cb;
  if (count == 0 || !m_data) return E_FAIL;
  if (!pv) return STG_E_INVALIDPOINTER;
  std::memcpy(pv, m_data + m_position, count);
  m_position += count;
  if (pcbRead) *pcbRead = count;
  return S_OK;
}

STDMETHODIMP CStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  // This check comes first, as resource memory is mapped read-only and writing to it would fault.
  if (m_readOnly) return STG_E_ACCESSDENIED;
  ULONGLONG left = m_position < m_size ? m_size - m_position : 0;
  ULONG count = cb > left ? static_cast<ULONG>(left) : cb;
  if (count == 0 || !m_data) return E_FAIL;
  if (!pv) return STG_E_INVALIDPOINTER;
  std::memcpy(m_data + m_position, pv, count);
  m_position += count;
  if (pcbWritten) *pcbWritten = count;
  return S_OK;
}

STDMETHODIMP CStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  ULONGLONG base;
  switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = m_position < m_size ? m_position : m_size; break;
    case STREAM_SEEK_END: base = m_size; break;
    default: return E_INVALIDARG;
  }
  const LONGLONG move = dlibMove.QuadPart;
  if (move < 0) {
    // Negating the lowest LONGLONG directly would overflow; adding 1 first and giving it back as
    // unsigned yields 2^63.
    const ULONGLONG back = static_cast<ULONGLONG>(-(move + 1)) + 1;
    m_position = back > base ? 0 : base - back;
  } else {
    const ULONGLONG forward = static_cast<ULONGLONG>(move);
    // Comparing with the room left avoids an overflow in base + forward. With size 10 and base 8,
    // a move of 5 exceeds the 2 left, so the position stops at 10.
    m_position = forward > m_size - base ? m_size : base + forward;
  }
  if (plibNewPosition) plibNewPosition->QuadPart = m_position;
  return S_OK;
}

STDMETHODIMP CStream::SetSize(ULARGE_INTEGER) { return E_NOTIMPL; }

STDMETHODIMP CStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }

STDMETHODIMP CStream::Commit(DWORD) { return E_NOTIMPL; }

STDMETHODIMP CStream::Revert() { return E_NOTIMPL; }

STDMETHODIMP CStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }

STDMETHODIMP CStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }

STDMETHODIMP CStream::Stat(STATSTG* pstatstg, DWORD) {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  // Zeroing leaves the name pointer null, so the caller has no name to free, whatever flag was
  // passed.
  std::memset(pstatstg, 0, sizeof *pstatstg);
  pstatstg->type = STGTY_STREAM;
  pstatstg->cbSize.QuadPart = m_size;
  return S_OK;
}

STDMETHODIMP CStream::Clone(IStream** ppstm) {
  if (!ppstm) return STG_E_INVALIDPOINTER;
  *ppstm = new (std::nothrow) CStream(m_data, m_size, m_readOnly);
  return S_OK;
}
