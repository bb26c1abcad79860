/*
 * Presents a Win32 file as a COM stream. Open creates the file and must succeed before reads,
 * writes and seeks can work; the stream owns the handle until Close, the next Open or the
 * destructor. The position is the file handle's own, so Read, Write and CopyTo move it. Failed
 * Win32 calls are turned into HRESULTs by LastError.
 */
#include <MediaRuntime/CFileStream.h>

#include <cstring>
#include <new>

namespace {

// HRESULT_FROM_WIN32(0) would be S_OK, so an error code of 0 becomes E_FAIL.
HRESULT LastError() {
  const DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

CFileStream::CFileStream() : CUnknown(nullptr, nullptr), m_hFile(INVALID_HANDLE_VALUE) {}

CFileStream::~CFileStream() { Close(); }

STDMETHODIMP CFileStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IStream || riid == IID_ISequentialStream) return GetInterface(static_cast<IStream*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// CREATE_ALWAYS empties an existing file, and other openers may only read it meanwhile. On failure
// the stream stays closed, because the earlier handle is closed first.
HRESULT CFileStream::Open(LPCWSTR fileName) {
  Close();
  HANDLE file = CreateFileW(fileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  m_hFile = file;
  return S_OK;
}

HRESULT CFileStream::Close() {
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
  return S_OK;
}

// At the end of the file this returns S_OK with fewer bytes, or 0, so callers must check the
// count.
STDMETHODIMP CFileStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  DWORD read = 0;
  const BOOL ok = ReadFile(m_hFile, pv, cb, &read, nullptr);
  if (pcbRead) *pcbRead = read;
  return ok ? S_OK : LastError();
}

STDMETHODIMP CFileStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  DWORD written = 0;
  const BOOL ok = WriteFile(m_hFile, pv, cb, &written, nullptr);
  if (pcbWritten) *pcbWritten = written;
  return ok ? S_OK : LastError();
}

STDMETHODIMP CFileStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  DWORD method;
  switch (dwOrigin) {
    case STREAM_SEEK_SET:
      method = FILE_BEGIN;
      break;
    case STREAM_SEEK_CUR:
      method = FILE_CURRENT;
      break;
    case STREAM_SEEK_END:
      method = FILE_END;
      break;
    default:
      return STG_E_INVALIDFUNCTION;
  }
  LARGE_INTEGER position;
  if (!SetFilePointerEx(m_hFile, dlibMove, &position, method)) return LastError();
  if (plibNewPosition) plibNewPosition->QuadPart = static_cast<ULONGLONG>(position.QuadPart);
  return S_OK;
}

// SetEndOfFile cuts or extends at the current position, so the position is moved and then put
// back, even if the resize fails. With the position at 100 and a new size of 4096 it goes to 4096
// and back to 100.
STDMETHODIMP CFileStream::SetSize(ULARGE_INTEGER libNewSize) {
  LARGE_INTEGER zero, current, target;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(m_hFile, zero, &current, FILE_CURRENT)) return LastError();
  target.QuadPart = static_cast<LONGLONG>(libNewSize.QuadPart);
  if (!SetFilePointerEx(m_hFile, target, nullptr, FILE_BEGIN)) return LastError();
  HRESULT hr = S_OK;
  if (!SetEndOfFile(m_hFile)) hr = LastError();
  SetFilePointerEx(m_hFile, current, nullptr, FILE_BEGIN);
  return hr;
}

// Copies in one block, so the whole count must fit in memory. A count of 0xFFFFFFFF or more is
// refused, including the all-ones value often used to copy everything.
STDMETHODIMP CFileStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                 ULARGE_INTEGER* pcbWritten) {
  if (!pstm) return E_POINTER;
  if (cb.QuadPart >= 0xFFFFFFFFull) return E_INVALIDARG;
  const DWORD count = static_cast<DWORD>(cb.QuadPart);
  BYTE* block = new (std::nothrow) BYTE[count ? count : 1];
  if (!block) return E_OUTOFMEMORY;
  DWORD read = 0;
  HRESULT hr;
  if (ReadFile(m_hFile, block, count, &read, nullptr)) {
    if (pcbRead) pcbRead->QuadPart = read;
    ULONG written = 0;
    hr = pstm->Write(block, read, &written);
    if (pcbWritten) pcbWritten->QuadPart = written;
  } else {
    hr = LastError();
    if (pcbRead) pcbRead->QuadPart = read;
  }
  delete[] block;
  return hr;
}

STDMETHODIMP CFileStream::Commit(DWORD) { return FlushFileBuffers(m_hFile) ? S_OK : LastError(); }

STDMETHODIMP CFileStream::Revert() { return E_NOTIMPL; }
STDMETHODIMP CFileStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
STDMETHODIMP CFileStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
STDMETHODIMP CFileStream::Clone(IStream**) { return E_NOTIMPL; }

// pwcsName stays null whatever the flag says, so there is no name to free. A closed stream reports
// size 0.
STDMETHODIMP CFileStream::Stat(STATSTG* pstatstg, DWORD) {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  std::memset(pstatstg, 0, sizeof(*pstatstg));
  pstatstg->type = STGTY_STREAM;
  LARGE_INTEGER size;
  if (m_hFile != INVALID_HANDLE_VALUE && GetFileSizeEx(m_hFile, &size))
    pstatstg->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
  return S_OK;
}
