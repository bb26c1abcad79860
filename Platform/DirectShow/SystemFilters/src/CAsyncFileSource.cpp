/*
 * Opens a file read-only and offers its bytes through a single output pin. Load does the main
 * work: it opens the descriptor, settles the media type and creates the pin with both. Until then
 * the filter has no pins and no current file, and since a second Load is refused, one filter
 * object serves one file. Load and GetCurFile hold the same state lock.
 */
#include "CAsyncFileSource.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <cwchar>

#include "CAsyncFileOutputPin.h"
#include "MediaFormats.h"

namespace {

// The dot counts only after the last slash: in "/media/v1.2/clip" it belongs to a folder, so the
// result is GUID_NULL. Case is ignored, and an unknown extension also gives GUID_NULL.
GUID SubtypeOfExtension(const std::wstring& name) {
  const size_t dot = name.find_last_of(L'.');
  const size_t slash = name.find_last_of(L"/\\");
  if (dot == std::wstring::npos || (slash != std::wstring::npos && slash > dot)) return GUID_NULL;
  std::wstring ext = name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  if (ext == L".avi") return MEDIASUBTYPE_Avi;
  if (ext == L".wav") return MEDIASUBTYPE_WAVE;
  if (ext == L".au" || ext == L".snd") return MEDIASUBTYPE_AU;
  if (ext == L".aif" || ext == L".aiff") return MEDIASUBTYPE_AIFF;
  if (ext == L".mpg" || ext == L".mpeg") return MEDIASUBTYPE_MPEG1System;
  return GUID_NULL;
}

}  // namespace

CUnknown* WINAPI CAsyncFileSource::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  return new CAsyncFileSource(pUnk, phr);
}

CAsyncFileSource::CAsyncFileSource(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(L"File Source (Async.)", pUnk, &m_stateLock, CLSID_AsyncReader, phr) {}

CAsyncFileSource::~CAsyncFileSource() {
  // The pin was handed m_fd, so it goes first, while the descriptor is still open.
  delete m_pPin;
  if (m_fd >= 0) close(m_fd);
}

STDMETHODIMP CAsyncFileSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CAsyncFileSource::GetPinCount() { return m_pPin ? 1 : 0; }

CBasePin* CAsyncFileSource::GetPin(int n) { return n == 0 ? m_pPin : nullptr; }

STDMETHODIMP CAsyncFileSource::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) {
  if (!pszFileName) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  if (m_pPin) return E_UNEXPECTED;
  const std::string path = sysfilters::Utf8OfWide(pszFileName);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
  CMediaType type;
  // A type given by the caller wins; the extension is then not looked at.
  if (pmt) {
    type = *pmt;
  } else {
    type.SetType(&MEDIATYPE_Stream);
    GUID subtype = SubtypeOfExtension(pszFileName);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_None);
  }
  HRESULT hr = S_OK;
  m_fd = fd;
  m_pPin = new CAsyncFileOutputPin(this, &m_stateLock, &hr, m_fd, type);
  m_fileName = pszFileName;
  // The pin count went from 0 to 1, so enumerators made earlier must notice that they are stale.
  IncrementPinVersion();
  return hr;
}

STDMETHODIMP CAsyncFileSource::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (!ppszFileName) return E_POINTER;
  CAutoLock lock(&m_stateLock);
  *ppszFileName = nullptr;
  if (m_fileName.empty()) return E_FAIL;
  *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc((m_fileName.size() + 1) * sizeof(WCHAR)));
  if (!*ppszFileName) return E_OUTOFMEMORY;
  std::wmemcpy(*ppszFileName, m_fileName.c_str(), m_fileName.size() + 1);
  if (pmt) {
    std::memset(pmt, 0, sizeof(*pmt));
    CMediaType type;
    // Load sets the pin before the name under this lock, so a non-empty name means there is a pin
    // to ask.
    m_pPin->GetMediaType(0, &type);
    return CopyMediaType(pmt, &type);
  }
  return S_OK;
}
