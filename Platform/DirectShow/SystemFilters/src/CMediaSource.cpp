/*
 * Opens a media file and turns its streams into output pins, at most one for video and one for
 * sound. Load does the work under the filter's state lock: it opens a reader, sees which streams
 * exist and hands each new pin a reader of its own. GetCurFile then reports the name, which is
 * kept only after a Load that succeeded.
 */
#include "CMediaSource.h"

#include <cstring>
#include <SystemFilters/SystemFilterIds.h>

#include <cwchar>

#include "CMediaSourceStream.h"
#include "MediaFormats.h"

CUnknown* WINAPI CMediaSource::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) { return new CMediaSource(pUnk, phr); }

CMediaSource::CMediaSource(LPUNKNOWN pUnk, HRESULT* phr) : CSource(L"Media Source", pUnk, CLSID_McMediaSource, phr) {}

STDMETHODIMP CMediaSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

namespace {

HRESULT OpenReader(const std::string& path, std::unique_ptr<mcmedia::MediaReader>* out) {
  auto reader = std::make_unique<mcmedia::MediaReader>();
  mcmedia::MediaStatus st = reader->Open(path);
  if (!st) {
    if (st.code() == mcmedia::MediaErrc::NotFound) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return VFW_E_INVALID_FILE_FORMAT;
  }
  *out = std::move(reader);
  return S_OK;
}

}  // namespace

STDMETHODIMP CMediaSource::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  if (!pszFileName) return E_POINTER;
  CAutoLock lock(&m_cStateLock);
  // A filter that has pins refuses another file. A failed Load leaves no pins behind, so it can be
  // tried again.
  if (m_iPins > 0) return E_UNEXPECTED;
  const std::string path = sysfilters::Utf8OfWide(pszFileName);
  std::unique_ptr<mcmedia::MediaReader> video, audio;
  HRESULT hr = OpenReader(path, &video);
  if (FAILED(hr)) return hr;
  const bool hasVideo = video->VideoStream() >= 0;
  const bool hasAudio = video->AudioStream() >= 0;
  if (!hasVideo && !hasAudio) return VFW_E_UNSUPPORTED_STREAM;
  // The two pins read at their own pace and seek separately, so a file with both streams is opened
  // twice rather than sharing one read position.
  if (hasVideo && hasAudio) {
    hr = OpenReader(path, &audio);
    if (FAILED(hr)) return hr;
  } else if (hasAudio) {
    // The move leaves video null, so a file with sound alone gets no video pin below.
    audio = std::move(video);
  }
  // Each reader pulls only the stream of its pin.
  if (video && (!video->SelectAudioStream(-1))) return E_FAIL;
  if (audio && (!audio->SelectVideoStream(-1))) return E_FAIL;
  hr = S_OK;
  // The pins register themselves with the filter, which deletes them.
  if (video) new CMediaSourceStream(this, &hr, CMediaSourceStream::Kind::Video, std::move(video));
  if (SUCCEEDED(hr) && audio) new CMediaSourceStream(this, &hr, CMediaSourceStream::Kind::Audio, std::move(audio));
  // Deleting a pin takes it off the filter and lowers m_iPins, which is what ends the loop.
  if (FAILED(hr)) {
    while (m_iPins > 0) delete m_paStreams[m_iPins - 1];
    return hr;
  }
  m_fileName = pszFileName;
  return S_OK;
}

STDMETHODIMP CMediaSource::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (!ppszFileName) return E_POINTER;
  CAutoLock lock(&m_cStateLock);
  *ppszFileName = nullptr;
  if (m_fileName.empty()) return E_FAIL;
  *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc((m_fileName.size() + 1) * sizeof(WCHAR)));
  if (!*ppszFileName) return E_OUTOFMEMORY;
  // The count includes the closing null: a name of 5 characters takes 6 WCHARs.
  std::wmemcpy(*ppszFileName, m_fileName.c_str(), m_fileName.size() + 1);
  if (pmt) {
    std::memset(pmt, 0, sizeof(*pmt));
    pmt->majortype = MEDIATYPE_Stream;
    pmt->subtype = GUID_NULL;
    pmt->formattype = FORMAT_None;
  }
  return S_OK;
}
