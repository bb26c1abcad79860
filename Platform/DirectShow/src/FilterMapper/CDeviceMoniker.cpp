/*
 * Names an installed device by a category id and an instance name, and turns that pair into text,
 * a registry key, a property bag or a live object. Text is parsed into a moniker by
 * FromDisplayName and written back by DisplayName, which also serves comparison and hashing.
 * Binding goes through Key to the registry on each call, so it sees the current entries. A
 * separate enumerator walks a list of such monikers and holds references on them.
 */
#include "CDeviceMoniker.h"

#include "CRegistryPropertyBag.h"
#include "RegistryKeys.h"

#include <cwchar>

namespace {
const WCHAR kPrefix[] = L"@device:sw:";
}

CDeviceMoniker::CDeviceMoniker(REFCLSID category, const std::wstring& instance, HRESULT* phr)
    : CUnknown(L"Device moniker", nullptr, phr), m_category(category), m_instance(instance) {}

// A CUnknown starts with a count of 0, so this query takes the first reference, and it belongs to
// the caller.
IMoniker* CDeviceMoniker::Create(REFCLSID category, const std::wstring& instance) {
  HRESULT hr = S_OK;
  auto* p = new CDeviceMoniker(category, instance, &hr);
  IMoniker* pMoniker = nullptr;
  p->NonDelegatingQueryInterface(IID_IMoniker, reinterpret_cast<void**>(&pMoniker));
  return pMoniker;
}

// Accepts the prefix, a class id, one backslash and an instance name, as in "@device:sw:{class
// id}\Name". A null or malformed text gives null, and pchEaten is then left alone.
IMoniker* CDeviceMoniker::FromDisplayName(LPCOLESTR displayName, ULONG* pchEaten) {
  if (!displayName) return nullptr;
  size_t prefix = std::wcslen(kPrefix);
  if (std::wcsncmp(displayName, kPrefix, prefix) != 0) return nullptr;
  const WCHAR* rest = displayName + prefix;
  // The first backslash ends the category, so in "{id}\a\b" the instance would be "a\b", which the
  // check below refuses.
  const WCHAR* slash = std::wcschr(rest, L'\\');
  if (!slash) return nullptr;
  std::wstring categoryText(rest, slash);
  CLSID category{};
  if (FAILED(CLSIDFromString(categoryText.c_str(), &category))) return nullptr;
  std::wstring instance(slash + 1);
  // An instance name is one key: no further separators.
  if (instance.empty() || instance.find(L'\\') != std::wstring::npos) return nullptr;
  // The whole text is consumed on success, never a part of it.
  if (pchEaten) *pchEaten = static_cast<ULONG>(std::wcslen(displayName));
  return Create(category, instance);
}

STDMETHODIMP CDeviceMoniker::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMoniker) return GetInterface(static_cast<IMoniker*>(this), ppv);
  if (riid == IID_IPersistStream) return GetInterface(static_cast<IPersistStream*>(this), ppv);
  if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Must stay the inverse of FromDisplayName, and equal pairs must give equal text, because IsEqual
// and Hash rely on it.
std::wstring CDeviceMoniker::DisplayName() const { return kPrefix + GuidText(m_category) + L"\\" + m_instance; }

std::wstring CDeviceMoniker::Key() const { return InstanceKey(m_category, m_instance); }

STDMETHODIMP CDeviceMoniker::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_CDeviceMoniker;
  return S_OK;
}

STDMETHODIMP CDeviceMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID riidResult, void** ppvResult) {
  if (!ppvResult) return E_POINTER;
  *ppvResult = nullptr;
  std::wstring text;
  // A missing key or value means there is no such device, which is reported apart from a value
  // that is not a valid class id.
  if (!ReadString(Key(), L"CLSID", &text)) return MK_E_NOOBJECT;
  CLSID clsid{};
  HRESULT hr = CLSIDFromString(text.c_str(), &clsid);
  if (FAILED(hr)) return hr;
  // Creates a new object on each bind; nothing is cached in the moniker.
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riidResult, ppvResult);
}

STDMETHODIMP CDeviceMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppvObj) {
  if (!ppvObj) return E_POINTER;
  *ppvObj = nullptr;
  if (!IsEqualIID(riid, IID_IPropertyBag)) return E_NOINTERFACE;
  HKEY h = nullptr;
  // Opened only to prove that the key exists, so a missing device fails here and not at the first
  // property read. The bag is given the path, so the handle can be closed at once.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, Key().c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return MK_E_NOOBJECT;
  RegCloseKey(h);
  HRESULT hr = S_OK;
  auto* pBag = new CRegistryPropertyBag(Key(), &hr);
  return pBag->NonDelegatingQueryInterface(riid, ppvObj);
}

STDMETHODIMP CDeviceMoniker::Reduce(IBindCtx*, DWORD, IMoniker** ppmkToLeft, IMoniker** ppmkReduced) {
  if (!ppmkReduced) return E_POINTER;
  if (ppmkToLeft) *ppmkToLeft = nullptr;
  *ppmkReduced = this;
  // The returned pointer is a new reference that the caller releases.
  AddRef();
  return MK_S_REDUCED_TO_SELF;
}

STDMETHODIMP CDeviceMoniker::ComposeWith(IMoniker*, BOOL, IMoniker** ppmkComposite) {
  if (ppmkComposite) *ppmkComposite = nullptr;
  return E_NOTIMPL;
}

// Null with S_OK is the valid answer for a moniker that has no parts to enumerate.
STDMETHODIMP CDeviceMoniker::Enum(BOOL, IEnumMoniker** ppenumMoniker) {
  if (!ppenumMoniker) return E_POINTER;
  *ppenumMoniker = nullptr;
  return S_OK;
}

// Works with any moniker, since it compares display names through the interface. One that cannot
// give its name counts as different and not as an error.
STDMETHODIMP CDeviceMoniker::IsEqual(IMoniker* pOther) {
  if (!pOther) return E_INVALIDARG;
  LPOLESTR name = nullptr;
  if (FAILED(pOther->GetDisplayName(nullptr, nullptr, &name))) return S_FALSE;
  bool same = DisplayName() == name;
  CoTaskMemFree(name);
  return same ? S_OK : S_FALSE;
}

STDMETHODIMP CDeviceMoniker::Hash(DWORD* pdwHash) {
  if (!pdwHash) return E_POINTER;
  DWORD h = 2166136261u;
  // FNV-1a taken over whole WCHARs instead of bytes. The multiplication is meant to wrap at 32
  // bits.
  for (WCHAR c : DisplayName()) h = (h ^ static_cast<DWORD>(c)) * 16777619u;
  *pdwHash = h;
  return S_OK;
}

STDMETHODIMP CDeviceMoniker::Inverse(IMoniker** ppmk) {
  if (ppmk) *ppmk = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CDeviceMoniker::CommonPrefixWith(IMoniker*, IMoniker** ppmkPrefix) {
  if (ppmkPrefix) *ppmkPrefix = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CDeviceMoniker::RelativePathTo(IMoniker*, IMoniker** ppmkRelPath) {
  if (ppmkRelPath) *ppmkRelPath = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CDeviceMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* ppszDisplayName) {
  if (!ppszDisplayName) return E_POINTER;
  std::wstring name = DisplayName();
  *ppszDisplayName = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(WCHAR)));
  if (!*ppszDisplayName) return E_OUTOFMEMORY;
  std::wmemcpy(*ppszDisplayName, name.c_str(), name.size() + 1);
  return S_OK;
}

// Neither this moniker nor the one to its left affects the result.
STDMETHODIMP CDeviceMoniker::ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR pszDisplayName, ULONG* pchEaten,
                                              IMoniker** ppmkOut) {
  if (!ppmkOut) return E_POINTER;
  *ppmkOut = FromDisplayName(pszDisplayName, pchEaten);
  return *ppmkOut ? S_OK : MK_E_SYNTAX;
}

STDMETHODIMP CDeviceMoniker::IsSystemMoniker(DWORD* pdwMksys) {
  if (!pdwMksys) return E_POINTER;
  *pdwMksys = 0;  // MKSYS_NONE
  return S_FALSE;
}

CEnumMonikerList::CEnumMonikerList(const std::vector<IMoniker*>& monikers, size_t position, HRESULT* phr)
    : CUnknown(L"Moniker enumerator", nullptr, phr), m_monikers(monikers), m_position(position) {
  // Keeps the monikers alive for the enumerator's lifetime; the destructor drops the same
  // references.
  for (IMoniker* m : m_monikers) m->AddRef();
}

CEnumMonikerList::~CEnumMonikerList() {
  for (IMoniker* m : m_monikers) m->Release();
}

STDMETHODIMP CEnumMonikerList::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IEnumMoniker) return GetInterface(static_cast<IEnumMoniker*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CEnumMonikerList::Next(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) {
  if (!rgelt) return E_POINTER;
  // Without a count output a short result could not be reported, so only requests for at most one
  // item may omit it.
  if (!pceltFetched && celt > 1) return E_INVALIDARG;
  ULONG n = 0;
  while (n < celt && m_position < m_monikers.size()) {
    rgelt[n] = m_monikers[m_position++];
    rgelt[n]->AddRef();
    n++;
  }
  if (pceltFetched) *pceltFetched = n;
  // With 3 items left, a request for 5 returns 3 and S_FALSE.
  return n == celt ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMonikerList::Skip(ULONG celt) {
  // Of 5 items at position 3, skipping 2 lands on the end with S_OK; skipping 3 stops there with
  // S_FALSE.
  if (m_position + celt > m_monikers.size()) {
    m_position = m_monikers.size();
    return S_FALSE;
  }
  m_position += celt;
  return S_OK;
}

STDMETHODIMP CEnumMonikerList::Reset() {
  m_position = 0;
  return S_OK;
}

STDMETHODIMP CEnumMonikerList::Clone(IEnumMoniker** ppenum) {
  if (!ppenum) return E_POINTER;
  HRESULT hr = S_OK;
  // The clone starts at the current position and then moves on its own.
  auto* p = new CEnumMonikerList(m_monikers, m_position, &hr);
  return p->NonDelegatingQueryInterface(IID_IEnumMoniker, reinterpret_cast<void**>(ppenum));
}

// The caller keeps its own references on the monikers and must still release them, along with the
// returned enumerator.
IEnumMoniker* NewMonikerEnumerator(const std::vector<IMoniker*>& monikers) {
  HRESULT hr = S_OK;
  auto* p = new CEnumMonikerList(monikers, 0, &hr);
  IEnumMoniker* pEnum = nullptr;
  p->NonDelegatingQueryInterface(IID_IEnumMoniker, reinterpret_cast<void**>(&pEnum));
  return pEnum;
}
