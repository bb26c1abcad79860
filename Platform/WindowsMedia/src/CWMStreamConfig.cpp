/*
 * Serves one stream's configuration over COM, from a private copy of the record handed to Create.
 * The single-value setters check their arguments first, then take m_lock and write, so a refused
 * call leaves the record as it was. Sized values go out in two calls: a null buffer asks for the
 * size, the second call fills the buffer, and a short buffer gets ASF_E_BUFFERTOOSMALL with the
 * size needed. The finished record is read back through Settings().
 */
#include "CWMStreamConfig.h"

#include <cstring>
#include <cwchar>

namespace {

// Values of a property type that have a fixed size.
DWORD FixedSize(WMT_ATTR_DATATYPE type) {
  // 0 means the length is free, as for strings and binary data; SetProperty then takes any size. A
  // BOOL takes four bytes here, like a DWORD, not one.
  switch (type) {
    case WMT_TYPE_DWORD:
    case WMT_TYPE_BOOL:
      return 4;
    case WMT_TYPE_QWORD:
      return 8;
    case WMT_TYPE_WORD:
      return 2;
    case WMT_TYPE_GUID:
      return sizeof(GUID);
    default:
      return 0;
  }
}

// Shared by the lookups by name and by index, which both call it under m_lock because p refers
// into the vault. The type is reported whenever the pointer check passes, even when the value
// buffer is short.
HRESULT CopyValue(const wmrt::VaultProperty& p, WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) {
  if (!pType || !pdwSize) return E_POINTER;
  *pType = p.type;
  const DWORD size = static_cast<DWORD>(p.value.size());
  if (!pValue) {
    *pdwSize = size;
    return S_OK;
  }
  if (*pdwSize < size) {
    *pdwSize = size;
    return ASF_E_BUFFERTOOSMALL;
  }
  if (size) std::memcpy(pValue, p.value.data(), size);
  *pdwSize = size;
  return S_OK;
}

}  // namespace

HRESULT CWMStreamConfig::Create(const wmrt::StreamSettings& settings, IWMStreamConfig** ppConfig) {
  if (!ppConfig) return E_POINTER;
  auto* config = new (std::nothrow) CWMStreamConfig(settings);
  if (!config) return E_OUTOFMEMORY;
  // A CUnknown starts with a count of zero, so this first reference is the caller's; its release
  // destroys the object.
  config->NonDelegatingAddRef();
  *ppConfig = static_cast<IWMStreamConfig*>(config);
  return S_OK;
}

CWMStreamConfig::CWMStreamConfig(const wmrt::StreamSettings& settings)
    : CUnknown(L"WM stream configuration", nullptr), m_settings(settings) {}

STDMETHODIMP CWMStreamConfig::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IWMStreamConfig) return GetInterface(static_cast<IWMStreamConfig*>(this), ppv);
  if (riid == IID_IWMMediaProps) return GetInterface(static_cast<IWMMediaProps*>(this), ppv);
  // The set of interfaces must not change during an object's life. That holds because
  // m_settings.type, which IsVideo() tests, is set by the constructor and has no setter.
  // GetStreamType reads it without the lock for the same reason.
  if (riid == IID_IWMVideoMediaProps && m_settings.IsVideo())
    return GetInterface(static_cast<IWMVideoMediaProps*>(this), ppv);
  if (riid == IID_IWMPropertyVault) return GetInterface(static_cast<IWMPropertyVault*>(this), ppv);
  if (riid == IID_IMcStreamSettings) return GetInterface(static_cast<IMcStreamSettings*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CWMStreamConfig::GetStreamType(GUID* pguidStreamType) {
  if (!pguidStreamType) return E_POINTER;
  *pguidStreamType = m_settings.type;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::GetStreamNumber(WORD* pwStreamNum) {
  if (!pwStreamNum) return E_POINTER;
  CAutoLock lock(&m_lock);
  *pwStreamNum = m_settings.number;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::SetStreamNumber(WORD wStreamNum) {
  // 0 is the number of a record that has none yet, so it can be read but not set; 1 and 63 are
  // both accepted.
  if (wStreamNum < 1 || wStreamNum > 63) return E_INVALIDARG;
  CAutoLock lock(&m_lock);
  m_settings.number = wStreamNum;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::GetStreamName(WCHAR* pwszStreamName, WORD* pcchStreamName) {
  CAutoLock lock(&m_lock);
  // CopyText counts the terminator: the name "Video" needs 6 characters. The count is a WORD, so a
  // name needing more than 65535 gives E_UNEXPECTED.
  return wmrt::CopyText(m_settings.name, pwszStreamName, pcchStreamName);
}

STDMETHODIMP CWMStreamConfig::SetStreamName(WCHAR* pwszStreamName) {
  if (!pwszStreamName) return E_POINTER;
  CAutoLock lock(&m_lock);
  m_settings.name = pwszStreamName;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::GetConnectionName(WCHAR* pwszInputName, WORD* pcchInputName) {
  CAutoLock lock(&m_lock);
  return wmrt::CopyText(m_settings.connection, pwszInputName, pcchInputName);
}

STDMETHODIMP CWMStreamConfig::SetConnectionName(WCHAR* pwszInputName) {
  if (!pwszInputName) return E_POINTER;
  CAutoLock lock(&m_lock);
  m_settings.connection = pwszInputName;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::GetBitrate(DWORD* pdwBitrate) {
  if (!pdwBitrate) return E_POINTER;
  CAutoLock lock(&m_lock);
  *pdwBitrate = m_settings.bitrate;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::SetBitrate(DWORD pdwBitrate) {
  CAutoLock lock(&m_lock);
  m_settings.bitrate = pdwBitrate;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::GetBufferWindow(DWORD* pmsBufferWindow) {
  if (!pmsBufferWindow) return E_POINTER;
  CAutoLock lock(&m_lock);
  *pmsBufferWindow = m_settings.bufferWindow;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::SetBufferWindow(DWORD msBufferWindow) {
  CAutoLock lock(&m_lock);
  m_settings.bufferWindow = msBufferWindow;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::GetType(GUID* pguidType) { return GetStreamType(pguidType); }

STDMETHODIMP CWMStreamConfig::GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcbType) {
  if (!pcbType) return E_POINTER;
  CAutoLock lock(&m_lock);
  const CMediaType& mt = m_settings.mediaType;
  // The structure and its format block go into one caller buffer: with an 88-byte VIDEOINFOHEADER
  // the size is sizeof(WM_MEDIA_TYPE) + 88.
  const DWORD needed = static_cast<DWORD>(sizeof(WM_MEDIA_TYPE) + mt.cbFormat);
  if (!pType) {
    *pcbType = needed;
    return S_OK;
  }
  if (*pcbType < needed) {
    *pcbType = needed;
    return ASF_E_BUFFERTOOSMALL;
  }
  std::memcpy(pType, static_cast<const AM_MEDIA_TYPE*>(&mt), sizeof(WM_MEDIA_TYPE));
  // The raw copy took pointers that belong to this object. pUnk is cleared because no reference
  // was added for it, and pbFormat is aimed at the bytes right behind the structure. Copying the
  // filled buffer elsewhere would leave pbFormat pointing at the old place.
  pType->pUnk = nullptr;
  pType->pbFormat = mt.cbFormat ? reinterpret_cast<BYTE*>(pType + 1) : nullptr;
  if (mt.cbFormat) std::memcpy(pType->pbFormat, mt.pbFormat, mt.cbFormat);
  *pcbType = needed;
  return S_OK;
}

// Checks a private copy and stores it last, so a refusal keeps the old type. Only the major type
// and the shape of the format block are judged; codec and picture size are left to CheckEncodable.
STDMETHODIMP CWMStreamConfig::SetMediaType(WM_MEDIA_TYPE* pType) {
  if (!pType) return E_POINTER;
  if (!IsEqualGUID(pType->majortype, m_settings.type)) return E_INVALIDARG;
  if (pType->cbFormat && !pType->pbFormat) return E_POINTER;
  AM_MEDIA_TYPE copy;
  std::memcpy(&copy, pType, sizeof copy);
  copy.pUnk = nullptr;
  CMediaType type;
  if (FAILED(type.Set(copy))) return E_OUTOFMEMORY;
  if (m_settings.IsVideo() ? !wmrt::BitmapOf(type) : !wmrt::WaveOf(type)) return E_INVALIDARG;
  CAutoLock lock(&m_lock);
  m_settings.mediaType = type;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::GetMaxKeyFrameSpacing(LONGLONG* pllTime) {
  if (!pllTime) return E_POINTER;
  CAutoLock lock(&m_lock);
  *pllTime = m_settings.maxKeyFrameSpacing;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::SetMaxKeyFrameSpacing(LONGLONG llTime) {
  // In units of 100 ns: 30000000 is three seconds. Zero is accepted.
  if (llTime < 0) return E_INVALIDARG;
  CAutoLock lock(&m_lock);
  m_settings.maxKeyFrameSpacing = llTime;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::GetQuality(DWORD* pdwQuality) {
  if (!pdwQuality) return E_POINTER;
  CAutoLock lock(&m_lock);
  *pdwQuality = m_settings.quality;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::SetQuality(DWORD dwQuality) {
  if (dwQuality > 100) return E_INVALIDARG;
  CAutoLock lock(&m_lock);
  m_settings.quality = dwQuality;
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::GetPropertyCount(DWORD* pdwCount) {
  if (!pdwCount) return E_POINTER;
  CAutoLock lock(&m_lock);
  *pdwCount = static_cast<DWORD>(m_settings.properties.size());
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::GetPropertyByName(const WCHAR* pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                                                DWORD* pdwSize) {
  if (!pszName) return E_POINTER;
  CAutoLock lock(&m_lock);
  const wmrt::VaultProperty* p = m_settings.Find(pszName);
  return p ? CopyValue(*p, pType, pValue, pdwSize) : E_INVALIDARG;
}

STDMETHODIMP CWMStreamConfig::SetProperty(const WCHAR* pszName, WMT_ATTR_DATATYPE pType, BYTE* pValue,
                                          DWORD dwSize) {
  // A null value pointer is fine for a value of zero bytes, which string and binary types may
  // have.
  if (!pszName || (!pValue && dwSize)) return E_POINTER;
  if (!*pszName || pType < WMT_TYPE_DWORD || pType > WMT_TYPE_GUID) return E_INVALIDARG;
  const DWORD fixed = FixedSize(pType);
  if (fixed && dwSize != fixed) return E_INVALIDARG;
  CAutoLock lock(&m_lock);
  wmrt::VaultProperty value{pszName, pType, std::vector<BYTE>(pValue, pValue + dwSize)};
  for (wmrt::VaultProperty& p : m_settings.properties)
    if (p.name == value.name) {
      // Replacing in place keeps the property's index and the count, so names stay unique in the
      // vault.
      p = std::move(value);
      return S_OK;
    }
  m_settings.properties.push_back(std::move(value));
  return S_OK;
}

STDMETHODIMP CWMStreamConfig::GetPropertyByIndex(DWORD dwIndex, WCHAR* pszName, DWORD* pdwNameLen,
                                                 WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) {
  CAutoLock lock(&m_lock);
  if (dwIndex >= m_settings.properties.size()) return E_INVALIDARG;
  const wmrt::VaultProperty& p = m_settings.properties[dwIndex];
  HRESULT hr = wmrt::CopyText(p.name, pszName, pdwNameLen);
  // Runs even when the name buffer was short, so one call reports both needed sizes; the name's
  // error wins.
  const HRESULT hrValue = CopyValue(p, pType, pValue, pdwSize);
  return FAILED(hr) ? hr : hrValue;
}

// Merges: names already here are overwritten, others are appended, and nothing is removed first.
// SetProperty takes the lock for each value. When a call fails, the properties copied before it
// stay.
STDMETHODIMP CWMStreamConfig::CopyPropertiesFrom(IWMPropertyVault* pIWMPropertyVault) {
  if (!pIWMPropertyVault) return E_POINTER;
  DWORD count = 0;
  HRESULT hr = pIWMPropertyVault->GetPropertyCount(&count);
  for (DWORD i = 0; SUCCEEDED(hr) && i < count; ++i) {
    DWORD nameLength = 0, size = 0;
    WMT_ATTR_DATATYPE type = WMT_TYPE_DWORD;
    hr = pIWMPropertyVault->GetPropertyByIndex(i, nullptr, &nameLength, &type, nullptr, &size);
    if (FAILED(hr)) break;
    std::wstring name(nameLength, L'\0');
    std::vector<BYTE> value(size);
    hr = pIWMPropertyVault->GetPropertyByIndex(i, name.data(), &nameLength, &type, value.data(), &size);
    if (SUCCEEDED(hr)) {
      // CopyText counts the terminator, so the string is one character too long; it is cut at the
      // first null.
      name.resize(std::wcslen(name.c_str()));
      hr = SetProperty(name.c_str(), type, value.data(), size);
    }
  }
  return hr;
}

STDMETHODIMP CWMStreamConfig::Clear() {
  CAutoLock lock(&m_lock);
  m_settings.properties.clear();
  return S_OK;
}
