/*
 * Holds an editable list of stream settings, which the writer filter and the profile manager
 * exchange with applications as IWMProfile. Streams go in and out as IWMStreamConfig objects: a
 * caller gets one from CreateNewStream or GetStream, changes it, and brings it back with AddStream
 * or ReconfigStream. The stream number identifies a stream, while the index is just its present
 * place in the list. StreamsOf is the way back from the interface to the settings. m_lock guards
 * the list and the texts.
 */
#include "CWMProfile.h"

#include <cwchar>

#include "CWMStreamConfig.h"
#include "CodecTable.h"

// {0B6F3C52-7E1A-4A8B-8C0D-5E2B9F4A6D21}: the profile object itself, for the runtime's own use.
MC_INTERFACE_IID(IMcProfileSelf, 0x0B6F3C52, 0x7E1A, 0x4A8B, 0x8C, 0x0D, 0x5E, 0x2B, 0x9F, 0x4A, 0x6D, 0x21);

HRESULT CWMProfile::Create(WMT_VERSION version, const std::vector<wmrt::StreamSettings>& streams,
                           IWMProfile** ppProfile) {
  if (!ppProfile) return E_POINTER;
  auto* profile = new (std::nothrow) CWMProfile(version, streams);
  if (!profile) return E_OUTOFMEMORY;
  // A new CUnknown starts with a count of zero, so this gives the caller the one reference it has
  // to release.
  profile->NonDelegatingAddRef();
  *ppProfile = profile;
  return S_OK;
}

CWMProfile::CWMProfile(WMT_VERSION version, const std::vector<wmrt::StreamSettings>& streams)
    : CUnknown(L"WM profile", nullptr), m_version(version), m_streams(streams) {}

// Recognizes its own objects by asking for the private interface, which a foreign profile does not
// answer.
HRESULT CWMProfile::StreamsOf(IWMProfile* profile, std::vector<wmrt::StreamSettings>* streams) {
  if (!profile || !streams) return E_POINTER;
  IUnknown* self = nullptr;
  if (FAILED(profile->QueryInterface(IID_IMcProfileSelf, reinterpret_cast<void**>(&self))) || !self)
    return E_INVALIDARG;
  // The query hands out the IWMProfile part of the object under an IUnknown pointer, so the cast
  // must go back through IWMProfile. A direct cast could land on the wrong base.
  auto* own = static_cast<CWMProfile*>(static_cast<IWMProfile*>(self));
  {
    // The inner block ends the lock before Release, which might otherwise destroy the object while
    // its lock is held.
    CAutoLock lock(&own->m_lock);
    *streams = own->m_streams;
  }
  self->Release();
  return S_OK;
}

STDMETHODIMP CWMProfile::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IWMProfile || riid == IID_IMcProfileSelf) return GetInterface(static_cast<IWMProfile*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CWMProfile::GetVersion(WMT_VERSION* pdwVersion) {
  // No lock is needed, as the version is set in the constructor and not changed afterwards.
  if (!pdwVersion) return E_POINTER;
  *pdwVersion = m_version;
  return S_OK;
}

STDMETHODIMP CWMProfile::GetName(WCHAR* pwszName, DWORD* pcchName) {
  CAutoLock lock(&m_lock);
  return wmrt::CopyText(m_name, pwszName, pcchName);
}

STDMETHODIMP CWMProfile::SetName(const WCHAR* pwszName) {
  if (!pwszName) return E_POINTER;
  CAutoLock lock(&m_lock);
  m_name = pwszName;
  return S_OK;
}

STDMETHODIMP CWMProfile::GetDescription(WCHAR* pwszDescription, DWORD* pcchDescription) {
  CAutoLock lock(&m_lock);
  return wmrt::CopyText(m_description, pwszDescription, pcchDescription);
}

STDMETHODIMP CWMProfile::SetDescription(const WCHAR* pwszDescription) {
  if (!pwszDescription) return E_POINTER;
  CAutoLock lock(&m_lock);
  m_description = pwszDescription;
  return S_OK;
}

STDMETHODIMP CWMProfile::GetStreamCount(DWORD* pcStreams) {
  if (!pcStreams) return E_POINTER;
  CAutoLock lock(&m_lock);
  *pcStreams = static_cast<DWORD>(m_streams.size());
  return S_OK;
}

// The caller must hold m_lock, and the index is good only until it lets go, because a removal
// shifts the later streams.
int CWMProfile::IndexOf(WORD number) const {
  for (size_t i = 0; i < m_streams.size(); ++i)
    if (m_streams[i].number == number) return static_cast<int>(i);
  return -1;
}

STDMETHODIMP CWMProfile::GetStream(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) {
  if (!ppConfig) return E_POINTER;
  CAutoLock lock(&m_lock);
  // Takes a place in the list, not a stream number: after stream 1 of streams 1 and 2 is removed,
  // index 0 is stream 2.
  if (dwStreamIndex >= m_streams.size()) return E_INVALIDARG;
  return CWMStreamConfig::Create(m_streams[dwStreamIndex], ppConfig);
}

STDMETHODIMP CWMProfile::GetStreamByNumber(WORD wStreamNum, IWMStreamConfig** ppConfig) {
  if (!ppConfig) return E_POINTER;
  CAutoLock lock(&m_lock);
  const int index = IndexOf(wStreamNum);
  if (index < 0) return E_INVALIDARG;
  return CWMStreamConfig::Create(m_streams[index], ppConfig);
}

STDMETHODIMP CWMProfile::RemoveStream(IWMStreamConfig* pConfig) {
  if (!pConfig) return E_POINTER;
  WORD number = 0;
  // Just the number counts; a configuration whose other settings differ still removes the stream
  // with its number. No lock is held here, since RemoveStreamByNumber takes it.
  HRESULT hr = pConfig->GetStreamNumber(&number);
  return FAILED(hr) ? hr : RemoveStreamByNumber(number);
}

STDMETHODIMP CWMProfile::RemoveStreamByNumber(WORD wStreamNum) {
  CAutoLock lock(&m_lock);
  const int index = IndexOf(wStreamNum);
  if (index < 0) return E_INVALIDARG;
  m_streams.erase(m_streams.begin() + index);
  return S_OK;
}

STDMETHODIMP CWMProfile::AddStream(IWMStreamConfig* pConfig) {
  wmrt::StreamSettings settings;
  HRESULT hr = wmrt::SettingsOf(pConfig, &settings);
  if (FAILED(hr)) return hr;
  // Stream numbers in ASF run from 1 to 63.
  if (settings.number < 1 || settings.number > 63) return E_INVALIDARG;
  hr = wmrt::CheckEncodable(settings);
  if (FAILED(hr)) return hr;
  CAutoLock lock(&m_lock);
  // Looked up under the same lock as the insertion, so two threads cannot both add the same
  // number. New streams go to the end, whatever their number.
  if (IndexOf(settings.number) >= 0) return E_INVALIDARG;
  m_streams.push_back(std::move(settings));
  return S_OK;
}

STDMETHODIMP CWMProfile::ReconfigStream(IWMStreamConfig* pConfig) {
  wmrt::StreamSettings settings;
  HRESULT hr = wmrt::SettingsOf(pConfig, &settings);
  if (FAILED(hr)) return hr;
  CAutoLock lock(&m_lock);
  const int index = IndexOf(settings.number);
  // A stream can change its settings but not its number or its kind; turning video into sound
  // takes a removal and an addition. The stream keeps its place in the list.
  if (index < 0 || !IsEqualGUID(m_streams[index].type, settings.type)) return E_INVALIDARG;
  hr = wmrt::CheckEncodable(settings);
  if (FAILED(hr)) return hr;
  m_streams[index] = std::move(settings);
  return S_OK;
}

// Proposes a stream without adding it. Two calls with no AddStream between them get the same
// number, and the second AddStream would then fail.
STDMETHODIMP CWMProfile::CreateNewStream(REFGUID guidStreamType, IWMStreamConfig** ppConfig) {
  if (!ppConfig) return E_POINTER;
  const std::vector<wmrt::CodecEntry>& codecs = wmrt::Codecs(guidStreamType);
  if (codecs.empty() || codecs.front().formats.empty()) return E_INVALIDARG;
  wmrt::StreamSettings settings = codecs.front().formats.front().stream;
  CAutoLock lock(&m_lock);
  // Finds the lowest free number: with 1, 2 and 4 in use it is 3. When 1 to 63 are all in use the
  // search stops at 64 and the call fails.
  WORD number = 1;
  while (IndexOf(number) >= 0) ++number;
  if (number > 63) return E_INVALIDARG;
  settings.number = number;
  return CWMStreamConfig::Create(settings, ppConfig);
}
