/*
 * Brings data to the file by two routes: samples through Receive, or an IStream that the upstream
 * filter obtains from the pin and drives itself. Both end in CFileWriter::WriteAt under the
 * writer's lock. Receive places a sample by its time or at the end of the file, whereas the stream
 * keeps its place in m_position, which Write and Seek move.
 */
#include "CFileWriterInputPin.h"

#include <cstring>
#include <Com/Stream.h>

#include "CFileWriter.h"

CFileWriterInputPin::CFileWriterInputPin(CFileWriter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"File Writer input", pFilter, pLock, phr, L"in"), m_pWriter(pFilter) {}

STDMETHODIMP CFileWriterInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IStream || riid == IID_ISequentialStream) {
    // The request alone sets the mark, whether or not anything is written later, and makes Stop
    // leave the file open. BreakConnect clears it.
    m_pWriter->SetStreamWriter(true);
    return GetInterface(static_cast<IStream*>(this), ppv);
  }
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Any data can go to a file.
HRESULT CFileWriterInputPin::CheckMediaType(const CMediaType* pmt) { return pmt->IsValid() ? S_OK : E_INVALIDARG; }

HRESULT CFileWriterInputPin::BreakConnect() {
  m_pWriter->SetStreamWriter(false);
  return CBaseInputPin::BreakConnect();
}

HRESULT CFileWriterInputPin::Active() {
  // Each start empties the file, so the stream begins at 0 again.
  m_position = 0;
  return CBaseInputPin::Active();
}

STDMETHODIMP CFileWriterInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // Compared with S_OK rather than tested for failure, because S_FALSE, returned during a flush,
  // must also keep the sample out of the file.
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  const long length = pSample->GetActualDataLength();
  CAutoLock lock(m_pWriter->WriteLock());
  // Byte streams carry their file positions as sample times; other data, and samples without
  // times, follow each other.
  REFERENCE_TIME start = 0, stop = 0;
  const bool positioned = IsEqualGUID(m_mt.majortype, MEDIATYPE_Stream) && pSample->GetTime(&start, &stop) == S_OK &&
                          start >= 0;
  // A byte stream sample starting at 4096 is written at offset 4096; one without times goes to the
  // current end. The size is read under the same lock as the write, so no other write can move the
  // end in between.
  const uint64_t offset = positioned ? uint64_t(start) : m_pWriter->FileSize();
  hr = m_pWriter->WriteAt(offset, data, static_cast<size_t>(length));
  // Makes CheckStreaming refuse the samples that follow.
  if (FAILED(hr)) m_bRunTimeError = true;
  return hr;
}

STDMETHODIMP CFileWriterInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  m_pWriter->EndOfStream();
  return S_OK;
}

STDMETHODIMP CFileWriterInputPin::BeginFlush() { return CBaseInputPin::BeginFlush(); }
STDMETHODIMP CFileWriterInputPin::EndFlush() { return CBaseInputPin::EndFlush(); }

STDMETHODIMP CFileWriterInputPin::Read(void*, ULONG, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  return STG_E_ACCESSDENIED;
}

STDMETHODIMP CFileWriterInputPin::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  // A null pointer is accepted when there is nothing to write.
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  CAutoLock lock(m_pWriter->WriteLock());
  HRESULT hr = m_pWriter->WriteAt(m_position, pv, cb);
  if (FAILED(hr)) return hr;
  // The position moves only after a successful write: 20 bytes at 100 lead to 120, while a failure
  // leaves it at 100 with a count of 0.
  m_position += cb;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

STDMETHODIMP CFileWriterInputPin::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  CAutoLock lock(m_pWriter->WriteLock());
  int64_t base = 0;
  switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<int64_t>(m_position); break;
    case STREAM_SEEK_END: base = static_cast<int64_t>(m_pWriter->FileSize()); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  // With 1000 bytes in the file, STREAM_SEEK_END and -100 give 900. A target past the end is
  // allowed and does not change the file; a negative one is refused and the position stays.
  const int64_t target = base + dlibMove.QuadPart;
  if (target < 0) return STG_E_INVALIDFUNCTION;
  m_position = static_cast<uint64_t>(target);
  if (plibNewPosition) plibNewPosition->QuadPart = m_position;
  return S_OK;
}

// The file grows as it is written; a size below what was written is refused.
STDMETHODIMP CFileWriterInputPin::SetSize(ULARGE_INTEGER libNewSize) {
  CAutoLock lock(m_pWriter->WriteLock());
  const uint64_t size = m_pWriter->FileSize();
  if (libNewSize.QuadPart < size) return STG_E_INVALIDFUNCTION;
  if (libNewSize.QuadPart == size) return S_OK;
  const BYTE zero = 0;
  // Growing from 10 to 100 bytes writes one zero at offset 99. The new size is above the current
  // one here, so it is at least 1 and the subtraction cannot wrap. m_position is not moved.
  return m_pWriter->WriteAt(libNewSize.QuadPart - 1, &zero, 1);
}

STDMETHODIMP CFileWriterInputPin::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) {
  return STG_E_ACCESSDENIED;
}

// This ends the file rather than just flushing it: later writes fail until the next start.
STDMETHODIMP CFileWriterInputPin::Commit(DWORD) { return m_pWriter->CloseFile(); }
// Reports success but undoes nothing, as writes go straight to the file.
STDMETHODIMP CFileWriterInputPin::Revert() { return S_OK; }
STDMETHODIMP CFileWriterInputPin::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }
STDMETHODIMP CFileWriterInputPin::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

STDMETHODIMP CFileWriterInputPin::Stat(STATSTG* pstatstg, DWORD) {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  // Clearing the structure leaves the name null, whatever the flag asks for.
  std::memset(pstatstg, 0, sizeof(*pstatstg));
  CAutoLock lock(m_pWriter->WriteLock());
  pstatstg->type = STGTY_STREAM;
  pstatstg->cbSize.QuadPart = m_pWriter->FileSize();
  return S_OK;
}

STDMETHODIMP CFileWriterInputPin::Clone(IStream** ppstm) {
  if (ppstm) *ppstm = nullptr;
  return E_NOTIMPL;
}
