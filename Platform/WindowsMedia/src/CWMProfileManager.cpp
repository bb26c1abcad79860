/*
 * Answers an application's questions about the encoders from the table behind wmrt::Codecs and
 * hands out empty profiles. A caller asks for the number of codecs of a type, then for the formats
 * of one codec, and takes a format as an IWMStreamConfig that it can add to a profile. Codecs and
 * formats are named by zero-based indexes into that table, so the same indexes serve the name,
 * description and property calls. The object keeps no state of its own and therefore has no lock.
 */
#include "CWMProfileManager.h"

#include <cstring>
#include <cwchar>

#include "CWMProfile.h"
#include "CWMStreamConfig.h"
#include "CodecTable.h"

namespace {

// The null for an index past the end is what the callers turn into E_INVALIDARG. The pointer leads
// into the table itself and holds only while the table stays unchanged.
const wmrt::CodecEntry* CodecAt(REFGUID type, DWORD index) {
  const std::vector<wmrt::CodecEntry>& codecs = wmrt::Codecs(type);
  return index < codecs.size() ? &codecs[index] : nullptr;
}


}  // namespace

HRESULT CWMProfileManager::Create(IWMProfileManager** ppManager) {
  if (!ppManager) return E_POINTER;
  auto* manager = new (std::nothrow) CWMProfileManager();
  if (!manager) return E_OUTOFMEMORY;
  // Raises the count from zero to the caller's one reference.
  manager->NonDelegatingAddRef();
  *ppManager = manager;
  return S_OK;
}

CWMProfileManager::CWMProfileManager() : CUnknown(L"WM profile manager", nullptr) {}

STDMETHODIMP CWMProfileManager::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IWMProfileManager) return GetInterface(static_cast<IWMProfileManager*>(this), ppv);
  // IWMCodecInfo3 derives from the two older interfaces, so one pointer answers all three.
  if (riid == IID_IWMCodecInfo || riid == IID_IWMCodecInfo2 || riid == IID_IWMCodecInfo3)
    return GetInterface(static_cast<IWMCodecInfo3*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CWMProfileManager::CreateEmptyProfile(WMT_VERSION dwVersion, IWMProfile** ppProfile) {
  // The version is only stored, for GetVersion to return; it does not limit the streams that can
  // be added.
  return CWMProfile::Create(dwVersion, {}, ppProfile);
}

STDMETHODIMP CWMProfileManager::GetCodecInfoCount(REFGUID guidType, DWORD* pcCodecs) {
  if (!pcCodecs) return E_POINTER;
  // Another type is an error here, not a count of zero.
  if (!IsEqualGUID(guidType, MEDIATYPE_Video) && !IsEqualGUID(guidType, MEDIATYPE_Audio)) return E_INVALIDARG;
  *pcCodecs = static_cast<DWORD>(wmrt::Codecs(guidType).size());
  return S_OK;
}

STDMETHODIMP CWMProfileManager::GetCodecFormatCount(REFGUID guidType, DWORD dwCodecIndex, DWORD* pcFormat) {
  if (!pcFormat) return E_POINTER;
  const wmrt::CodecEntry* codec = CodecAt(guidType, dwCodecIndex);
  if (!codec) return E_INVALIDARG;
  *pcFormat = static_cast<DWORD>(codec->formats.size());
  return S_OK;
}

STDMETHODIMP CWMProfileManager::GetCodecFormat(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                                               IWMStreamConfig** ppIStreamConfig) {
  if (!ppIStreamConfig) return E_POINTER;
  const wmrt::CodecEntry* codec = CodecAt(guidType, dwCodecIndex);
  // Valid indexes run from 0 to one below the count that GetCodecFormatCount gives.
  if (!codec || dwFormatIndex >= codec->formats.size()) return E_INVALIDARG;
  return CWMStreamConfig::Create(codec->formats[dwFormatIndex].stream, ppIStreamConfig);
}

STDMETHODIMP CWMProfileManager::GetCodecName(REFGUID guidType, DWORD dwCodecIndex, WCHAR* wszName, DWORD* pcchName) {
  const wmrt::CodecEntry* codec = CodecAt(guidType, dwCodecIndex);
  if (!codec) return E_INVALIDARG;
  return wmrt::CopyText(codec->name, wszName, pcchName);
}

STDMETHODIMP CWMProfileManager::GetCodecFormatDesc(REFGUID guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                                                   IWMStreamConfig** ppIStreamConfig, WCHAR* wszDesc,
                                                   DWORD* pcchDesc) {
  const wmrt::CodecEntry* codec = CodecAt(guidType, dwCodecIndex);
  if (!codec || dwFormatIndex >= codec->formats.size()) return E_INVALIDARG;
  // The text comes first, so if copying it fails no stream configuration is created that the
  // caller would have to release.
  HRESULT hr = wmrt::CopyText(codec->formats[dwFormatIndex].description, wszDesc, pcchDesc);
  // The configuration is optional; a null pointer asks for the description alone.
  if (SUCCEEDED(hr) && ppIStreamConfig)
    hr = CWMStreamConfig::Create(codec->formats[dwFormatIndex].stream, ppIStreamConfig);
  return hr;
}

// Knows two properties and refuses other names. Both are returned as a four-byte value, the BOOL
// as well as the DWORD.
STDMETHODIMP CWMProfileManager::GetCodecProp(REFGUID guidType, DWORD dwCodecIndex, const WCHAR* pszName,
                                             WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) {
  if (!pszName || !pType || !pdwSize) return E_POINTER;
  const wmrt::CodecEntry* codec = CodecAt(guidType, dwCodecIndex);
  if (!codec) return E_INVALIDARG;
  DWORD value = 0;
  if (std::wcscmp(pszName, g_wszIsVBRSupported) == 0) {
    *pType = WMT_TYPE_BOOL;
    value = codec->vbrSupported ? TRUE : FALSE;
  } else if (std::wcscmp(pszName, g_wszComplexityMax) == 0) {
    *pType = WMT_TYPE_DWORD;
    value = codec->complexityMax;
  } else {
    return E_INVALIDARG;
  }
  // A null pValue asks for type and size only.
  if (pValue) {
    // With a size of 2 the caller gets 4 back and nothing is copied; with 16 four bytes are copied
    // and the size becomes 4. The type is already set in either case.
    if (*pdwSize < sizeof value) {
      *pdwSize = sizeof value;
      return ASF_E_BUFFERTOOSMALL;
    }
    // Copying bytes means pValue need not be aligned for a DWORD.
    std::memcpy(pValue, &value, sizeof value);
  }
  *pdwSize = sizeof value;
  return S_OK;
}
