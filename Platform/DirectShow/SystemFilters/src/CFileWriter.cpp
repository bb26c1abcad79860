/*
 * Owns the output file, while the input pin supplies the bytes. SetFileName stores the name, Pause
 * opens and empties the file through OpenFile, the pin calls WriteAt, and CloseFile ends it. When
 * the upstream filter writes through the pin's IStream, Stop leaves the file open for the stream's
 * Commit to close. m_stateLock covers the name and the state, m_writeLock the open file; where
 * both are needed, the state lock is taken first.
 */
#include "CFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <DirectShow/BaseClasses/CFactoryTemplate.h>

#include <cwchar>

#include "CFileWriterInputPin.h"
#include "MediaFormats.h"


CUnknown* WINAPI CFileWriter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) { return new CFileWriter(pUnk, phr); }

CFileWriter::CFileWriter(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(L"File Writer", pUnk, &m_stateLock, CLSID_FileWriter, phr) {
  m_pPin = new CFileWriterInputPin(this, &m_stateLock, phr);
}

CFileWriter::~CFileWriter() {
  CloseFile();
  delete m_pPin;
}

STDMETHODIMP CFileWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IFileSinkFilter2 extends IFileSinkFilter, so one pointer serves both.
  if (riid == IID_IFileSinkFilter2 || riid == IID_IFileSinkFilter)
    return GetInterface(static_cast<IFileSinkFilter2*>(this), ppv);
  if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CFileWriter::GetPin(int n) { return n == 0 ? m_pPin : nullptr; }

STDMETHODIMP CFileWriter::Pause() {
  CAutoLock lock(&m_stateLock);
  // Only a start from the stopped state opens the file; pausing a running filter must not empty
  // it.
  if (m_State == State_Stopped) {
    HRESULT hr = OpenFile();
    if (FAILED(hr)) return hr;
  }
  return CBaseFilter::Pause();
}

STDMETHODIMP CFileWriter::Stop() {
  CAutoLock lock(&m_stateLock);
  HRESULT hr = CBaseFilter::Stop();
  // A multiplexer upstream completes its file after this filter stops and then commits.
  HRESULT hrClose = S_OK;
  if (!m_streamWriter) hrClose = CloseFile();
  return FAILED(hr) ? hr : hrClose;
}

HRESULT CFileWriter::OpenFile() {
  CAutoLock lock(&m_writeLock);
  if (m_fileName.empty()) return E_INVALIDARG;
  // A file can still be open here if a stream writer did not commit after the last stop.
  if (m_open) m_sink.Close().ok();
  m_open = false;
  // Our own lock from a file still open past the last stop would refuse the new start.
  if (m_lockFd >= 0) ::close(m_lockFd);
  m_lockFd = -1;
  m_failureReported = false;
  m_completeSent = false;
  const std::string path = sysfilters::Utf8OfWide(m_fileName.c_str());
  // A file another writer holds locked is left as it is.
  int lockFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // The lock is tried before the truncating open, which would empty a file that another writer
  // holds. A file that does not exist yet gives -1 and passes, and flock errors other than
  // EWOULDBLOCK let writing go on without the lock.
  if (lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(lockFd);
    return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
  }
  mcmedia::MediaStatus st = m_sink.Open(path, mcmedia::FileSink::Mode::Truncate);
  if (!st) {
    if (lockFd >= 0) ::close(lockFd);
    return st.code() == mcmedia::MediaErrc::NotFound ? HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)
                                                     : HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }
  // No descriptor was obtained before, for instance because Open has only now created the file.
  // Failing to lock it here does not stop the start.
  if (lockFd < 0) {
    lockFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (lockFd >= 0) (void)::flock(lockFd, LOCK_EX | LOCK_NB);
  }
  m_lockFd = lockFd;
  m_open = true;
  return S_OK;
}

HRESULT CFileWriter::CloseFile() {
  CAutoLock lock(&m_writeLock);
  // Repeated calls succeed and do nothing, so Stop, Commit, SetFileName and the destructor need
  // not know who closed the file.
  if (!m_open) return S_OK;
  m_open = false;
  mcmedia::MediaStatus st = m_sink.Close();
  // Closing the descriptor gives up the lock, so it comes after the sink is closed and the last
  // bytes are out.
  if (m_lockFd >= 0) ::close(m_lockFd);
  m_lockFd = -1;
  if (st) return S_OK;
  HRESULT hr = sysfilters::HresultOfStatus(st);
  ReportFailure(hr);
  return hr;
}

HRESULT CFileWriter::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (!m_open) return E_UNEXPECTED;
  mcmedia::MediaStatus st = m_sink.WriteAt(offset, data, size);
  if (st) return S_OK;
  HRESULT hr = sysfilters::HresultOfStatus(st);
  ReportFailure(hr);
  return hr;
}

// With no file open the size is 0, which Stat and Seek then work from.
uint64_t CFileWriter::FileSize() { return m_open ? m_sink.Size() : 0; }

void CFileWriter::ReportFailure(HRESULT hr) {
  if (m_failureReported) return;
  m_failureReported = true;
  NotifyEvent(EC_ERRORABORT, hr, 0);
}

void CFileWriter::EndOfStream() {
  {
    CAutoLock lock(&m_writeLock);
    if (m_completeSent) return;
    // Tested and set under the lock, so repeated ends of stream send one EC_COMPLETE per start;
    // OpenFile clears the flag. The event goes out after the lock is released.
    m_completeSent = true;
  }
  NotifyEvent(EC_COMPLETE, S_OK, 0);
}

STDMETHODIMP CFileWriter::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) {
  const HRESULT checked = sysfilters::CheckFileName(pszFileName);
  if (FAILED(checked)) return checked;
  CAutoLock lock(&m_stateLock);
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  // The previous file is complete before the name changes.
  CloseFile();
  m_fileName = pszFileName;
  // Without a type the old one is cleared, so it does not carry over to the new name.
  if (pmt) m_fileType = *pmt;
  else m_fileType = CMediaType();
  return S_OK;
}

STDMETHODIMP CFileWriter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (!ppszFileName) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  const HRESULT hr = sysfilters::TaskMemoryCopy(m_fileName, ppszFileName);
  if (FAILED(hr)) return hr;
  if (pmt) {
    std::memset(pmt, 0, sizeof(*pmt));
    HRESULT hr = CopyMediaType(pmt, &m_fileType);
    if (FAILED(hr)) return hr;
    // A type that was never set reads back as a plain byte stream.
    if (IsEqualGUID(pmt->majortype, GUID_NULL)) pmt->majortype = MEDIATYPE_Stream;
  }
  return S_OK;
}

// The file is always emptied when writing starts, so that no tail of an older file survives:
// the mode reads AM_FILE_OVERWRITE whatever was set.
STDMETHODIMP CFileWriter::SetMode(DWORD dwFlags) {
  // Both 0 and AM_FILE_OVERWRITE pass this mask.
  if (dwFlags & ~static_cast<DWORD>(AM_FILE_OVERWRITE)) return E_INVALIDARG;
  return S_OK;
}

STDMETHODIMP CFileWriter::GetMode(DWORD* pdwFlags) {
  if (!pdwFlags) return E_POINTER;
  *pdwFlags = AM_FILE_OVERWRITE;
  return S_OK;
}
