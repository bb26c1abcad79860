/*
 * Muxer filter that writes its output stream to a file. SetFileName only stores the name; the file
 * is opened by the first Pause after a stop and closed by Stop, with m_outputStream as the mark of
 * an open file. Going from running to paused finds the stream in place and stays with the same
 * file.
 */
#include "Bases/CBaseWriterFilter.h"

#include <DirectShow/EvCode.h>
#include <MediaRuntime/CFileStream.h>

#include <cstring>
#include <cwchar>
#include <new>

CBaseWriterFilter::~CBaseWriterFilter() { delete[] m_fileName; }

STDMETHODIMP CBaseWriterFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  if (riid == IID_IFileSinkFilter2 || riid == IID_IFileSinkFilter)
    return GetInterface(static_cast<IFileSinkFilter2*>(this), ppv);
  return CBaseMuxerStreamOutFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseWriterFilter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) {
  if (!name) return E_POINTER;
  const size_t length = wcslen(name);
  if (length > MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  // The copy is made before the old name is deleted, so a failed allocation leaves the old one in
  // force.
  WCHAR* copy = new (std::nothrow) WCHAR[length + 1];
  if (!copy) return E_OUTOFMEMORY;
  wcscpy(copy, name);
  delete[] m_fileName;
  m_fileName = copy;
  return S_OK;
}

// The caller frees the name with CoTaskMemFree. Without a stored file name the call still
// succeeds, with a null name.
STDMETHODIMP CBaseWriterFilter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) {
  if (!name) return E_POINTER;
  *name = nullptr;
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

STDMETHODIMP CBaseWriterFilter::GetMode(DWORD* flags) {
  if (!flags) return E_POINTER;
  *flags = AM_FILE_OVERWRITE;
  return S_OK;
}

HRESULT CBaseWriterFilter::EndOfAllStreams() {
  if (m_State == State_Running)
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  return S_OK;
}

STDMETHODIMP CBaseWriterFilter::Pause() {
  CAutoLock lock(&m_filterLock);
  if (!m_outputStream) {
    CFileStream* file = new (std::nothrow) CFileStream();
    if (!file) return E_OUTOFMEMORY;
    // Holds the file while it is opened and queried. Afterwards the stream interface keeps it
    // alive; after a failure the release below destroys it.
    file->NonDelegatingAddRef();
    HRESULT hr = m_fileName ? file->Open(m_fileName) : E_INVALIDARG;
    if (SUCCEEDED(hr)) hr = file->NonDelegatingQueryInterface(IID_IStream, reinterpret_cast<void**>(&m_outputStream));
    file->NonDelegatingRelease();
    if (FAILED(hr)) return hr;
  }
  return CBaseMuxerStreamOutFilter::Pause();
}

STDMETHODIMP CBaseWriterFilter::Stop() {
  // The base class runs first, because it may still write queued samples into the stream.
  HRESULT hr = CBaseMuxerStreamOutFilter::Stop();
  CAutoLock lock(&m_filterLock);
  ReleaseOutputStream();  // closes the file
  return hr;
}
