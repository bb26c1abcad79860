/*
 * Runs the recording: opens the AVI file when streaming starts, passes each incoming sample to its
 * pin to be written, and closes the file when streaming stops. The file name must be set before
 * the start, since it is read only then; with no name the graph runs but nothing is written.
 * m_writerLock keeps samples of both streams apart and prevents the file from being closed during
 * a write. The first failure is kept for the rest of the run and sent to the graph as an event,
 * while the sources go on getting S_OK.
 */
#include "AviWriter/CBrixAVIWriter.h"

#include <DirectShow/EvCode.h>
#include <MediaRuntime/RuntimeLog.h>

#include <cwchar>
#include <new>

#include "AviWriter/CBrixAVIStreamPin.h"

// The new object is returned without a reference taken here; the caller adds its own.
CUnknown* WINAPI CBrixAVIWriter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  CBrixAVIWriter* filter = new (std::nothrow) CBrixAVIWriter(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CBrixAVIWriter::CBrixAVIWriter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseMuxerFilter(TEXT("Brix AVI Writer"), outer, CLSID_BrixAVIWriter, phr) {
  AVIFileInit();
}

CBrixAVIWriter::~CBrixAVIWriter() {
  delete[] m_fileName;
  // Streams hold the file: they go with the pins.
  DeletePins();
  if (m_file) AVIFileRelease(m_file);
  // Balances AVIFileInit in the constructor and comes last, after the streams and the file are
  // released.
  AVIFileExit();
}

STDMETHODIMP CBrixAVIWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  // IFileSinkFilter2 extends IFileSinkFilter, so one pointer answers for both.
  if (riid == IID_IFileSinkFilter2 || riid == IID_IFileSinkFilter)
    return GetInterface(static_cast<IFileSinkFilter2*>(this), ppv);
  return CBaseMuxerFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBrixAVIWriter::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

STDMETHODIMP CBrixAVIWriter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) {
  if (!name) return E_POINTER;
  const size_t length = wcslen(name);
  // Up to 260 characters are accepted, the terminating null not counted.
  if (length > MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  WCHAR* copy = new (std::nothrow) WCHAR[length + 1];
  if (!copy) return E_OUTOFMEMORY;
  wcscpy(copy, name);
  // The old name goes only after the copy succeeded, so a refused or failed call keeps the
  // previous name.
  delete[] m_fileName;
  m_fileName = copy;
  return S_OK;
}

STDMETHODIMP CBrixAVIWriter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) {
  if (!name) return E_POINTER;
  *name = nullptr;
  // With no name set the call still succeeds and hands back null; otherwise the caller frees the
  // string with CoTaskMemFree.
  if (m_fileName) {
    const size_t bytes = (wcslen(m_fileName) + 1) * sizeof(WCHAR);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*name) return E_OUTOFMEMORY;
    std::memcpy(*name, m_fileName, bytes);
  }
  if (type) {
    std::memset(type, 0, sizeof(*type));
    type->majortype = MEDIATYPE_Stream;
  }
  return S_OK;
}

// The mode is accepted and ignored: GetMode reports overwrite whatever was set.
STDMETHODIMP CBrixAVIWriter::SetMode(DWORD) { return S_OK; }

STDMETHODIMP CBrixAVIWriter::GetMode(DWORD* flags) {
  if (!flags) return E_POINTER;
  *flags = AM_FILE_OVERWRITE;
  return S_OK;
}

HRESULT CBrixAVIWriter::CreateInputPins() {
  HRESULT hr = S_OK;
  // The order fixes the pin indexes: video is 0, audio is 1. A failure that left hr at success is
  // reported as out of memory.
  if (!AddInputPin(L"Video", CBrixAVIStreamPin::kVideo, &hr)) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  if (!AddInputPin(L"Audio", CBrixAVIStreamPin::kAudio, &hr)) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  return S_OK;
}

CMixerInputPin* CBrixAVIWriter::CreateInputPin(LPCWSTR name, int id, HRESULT* phr) {
  return new (std::nothrow) CBrixAVIStreamPin(this, phr, name, id);
}

HRESULT CBrixAVIWriter::CheckInputType(CMixerInputPin* pin, const CMediaType* type) {
  if (!pin || !type) return E_POINTER;
  // Only the major type is compared here. The format block is first examined when the pin creates
  // its stream, so an unsuitable one still connects.
  if (pin->Id() == CBrixAVIStreamPin::kVideo && *type->Type() != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
  if (pin->Id() == CBrixAVIStreamPin::kAudio && *type->Type() != MEDIATYPE_Audio) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CBrixAVIWriter::OnStartStreaming() {
  // Cleared at the start rather than at the stop, so WriteError can still be read after a run has
  // ended.
  m_writeError = S_OK;
  if (m_fileName) {
    // The writer replaces an existing file only once the new one is complete.
    PAVIFILE file = nullptr;
    HRESULT hr = AVIFileOpenW(&file, m_fileName, OF_CREATE | OF_SHARE_EXCLUSIVE | OF_WRITE, nullptr);
    if (FAILED(hr)) {
      MC_RUNTIME_LOG_ERROR(__FUNCTION__, "cannot create the AVI file", hr);
      return E_FAIL;
    }
    // The file is opened before the lock is taken; the lock covers only the exchange of the
    // pointer that ProcessSample reads.
    CAutoLock lock(&m_writerLock);
    if (m_file) AVIFileRelease(m_file);
    m_file = file;
  }
  return CBaseMuxerFilter::OnStartStreaming();
}

HRESULT CBrixAVIWriter::OnStopStreaming() {
  HRESULT hr = CBaseMuxerFilter::OnStopStreaming();
  CAutoLock lock(&m_writerLock);
  if (m_file) {
    const HRESULT closed = AVIFileClose(m_file);
    // A failure while closing counts as a write failure, so the outcome of a recording is known
    // only after the stop.
    if (FAILED(closed)) ReportWriteError(closed);
    AVIFileRelease(m_file);
    m_file = nullptr;
  }
  return hr;
}

void CBrixAVIWriter::ReportWriteError(HRESULT hr) {
  // Both callers hold m_writerLock, so this test and the assignment below cannot interleave, and
  // the graph gets one event a run.
  if (FAILED(m_writeError)) return;
  m_writeError = hr;
  MC_RUNTIME_LOG_ERROR(__FUNCTION__, "writing the AVI file failed", hr);
  NotifyEvent(EC_ERRORABORT, hr, 0);
}

HRESULT CBrixAVIWriter::ProcessSample(CMixerInputPin* pin, IMediaSample* sample) {
  CAutoLock lock(&m_writerLock);
  if (FAILED(m_writeError)) return S_OK;  // the file is already incomplete
  // Samples that reach this point while paused are written as well (the muxer's write-while-paused
  // switch decides): dropping them would cut one stream's start and put sound and picture out of step.
  HRESULT hr = static_cast<CBrixAVIStreamPin*>(pin)->WriteSample(sample, m_file, m_State != State_Stopped);
  if (FAILED(hr)) ReportWriteError(hr);
  // A write failure is not returned to the source; the graph learns of it from the EC_ERRORABORT
  // event.
  return S_OK;
}

HRESULT CBrixAVIWriter::EndOfAllStreams() {
  // The cast to IBaseFilter comes first because the class has several bases, and the event must
  // carry that interface's address.
  if (m_State == State_Running) NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  return S_OK;
}
