/*
 * Implements IStream over memory whose size is fixed when the stream is built, either from a
 * pointer or from a module resource. Read, Write and Seek share one position that is kept between
 * 0 and the size, so the remaining length, size minus position, cannot wrap around. The stream
 * starts with one reference, which belongs to whoever created it, and deletes itself when the last
 * one is released. Operations that would resize, copy, commit or lock answer E_NOTIMPL.
 */
#include "CStream.h"

#include <Com/Com.h>
#include <Win32/Interlocked.h>
#include <Win32/Resources.h>

#include <cstring>
#include <new>

// Null data forces the size to 0, so Read and Write stop at their length check before they touch
// the pointer.
CStream::CStream(void* data, ULONGLONG size, Kind kind)
    : m_refs(1), m_data(static_cast<BYTE*>(data)), m_position(0), m_size(data ? size : 0), m_kind(kind) {}

// A failing step returns with null data and size 0 still in place. The bytes belong to the module,
// so the destructor frees nothing for kResource.
CStream::CStream(HMODULE module, UINT id) : m_refs(1), m_data(nullptr), m_position(0), m_size(0), m_kind(kResource) {
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), L"BIN");
  if (!resource) return;
  HGLOBAL loaded = LoadResource(module, resource);
  void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return;
  m_data = static_cast<BYTE*>(data);
  m_size = SizeofResource(module, resource);
}

CStream::~CStream() {
  if (m_kind == kOwned) CoTaskMemFree(m_data);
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

STDMETHODIMP_(ULONG) CStream::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }

STDMETHODIMP_(ULONG) CStream::Release() {
  if (m_refs == 1) {
    m_refs = 0;
    delete this;
    return 0;
  }
  LONG refs = InterlockedDecrement(&m_refs);
  if (refs <= 0) {
    delete this;
    return 0;
  }
  return static_cast<ULONG>(refs);
}

STDMETHODIMP CStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  ULONGLONG n = cb;
  if (n > m_size - m_position) n = m_size - m_position;
  // This comes before the check of pv, so a request for 0 bytes or one at the end answers E_FAIL
  // even with a null buffer.
  if (n == 0) return E_FAIL;
  if (!pv) return E_POINTER;
  std::memcpy(pv, m_data + m_position, static_cast<size_t>(n));
  m_position += n;
  if (pcbRead) *pcbRead = static_cast<ULONG>(n);
  return S_OK;
}

STDMETHODIMP CStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  ULONGLONG n = cb;
  if (n > m_size - m_position) n = m_size - m_position;
  if (n == 0) return E_FAIL;
  if (!pv) return E_POINTER;
  std::memcpy(m_data + m_position, pv, static_cast<size_t>(n));
  m_position += n;
  if (pcbWritten) *pcbWritten = static_cast<ULONG>(n);
  return S_OK;
}

STDMETHODIMP CStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  LONGLONG base = 0;
  switch (dwOrigin) {
    case STREAM_SEEK_SET:
      base = 0;
      break;
    case STREAM_SEEK_CUR:
      base = static_cast<LONGLONG>(m_position);
      break;
    case STREAM_SEEK_END:
      base = static_cast<LONGLONG>(m_size);
      break;
    default:
      return E_INVALIDARG;
  }
  // Before the start is the start, beyond the end the end.
  LONGLONG target = base + dlibMove.QuadPart;
  if (target < 0) target = 0;
  m_position = static_cast<ULONGLONG>(target) > m_size ? m_size : static_cast<ULONGLONG>(target);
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
  if (!pstatstg) return E_POINTER;
  // Clearing the whole structure leaves pwcsName null, so a caller that frees the name has nothing
  // to free.
  std::memset(pstatstg, 0, sizeof(*pstatstg));
  pstatstg->type = STGTY_STREAM;
  pstatstg->cbSize.QuadPart = m_size;
  return S_OK;
}

STDMETHODIMP CStream::Clone(IStream** ppstm) {
  if (!ppstm) return E_POINTER;
  *ppstm = new (std::nothrow) CStream(m_data, m_size, kBorrowed);
  return *ppstm ? S_OK : E_OUTOFMEMORY;
}
