/*
 * Stores filter registrations under HKEY_CLASSES_ROOT and searches them. Registration turns the
 * caller's structure into a FilterRecord and saves its serialized bytes as the FilterData value of
 * an instance key; a search parses those bytes again and tests the pins against the caller's
 * wishes. The object keeps no registration data itself, so each call works directly on the
 * registry. Apart from the default category, a category is searched only if it is listed under
 * CLSID_ActiveMovieCategories, which CreateCategory takes care of. Results are monikers naming the
 * instance keys, not loaded filters.
 */
#include "CFilterMapper.h"

#include <algorithm>

#include "CDeviceMoniker.h"
#include "FilterData.h"
#include "RegistryKeys.h"

namespace {

// Unless an exact match is asked for, GUID_NULL on either side is a wildcard. A pin registered
// with subtype GUID_NULL therefore accepts a specific wanted subtype in a loose search but not in
// an exact one.
bool TypeMatches(const GUID& registered, const GUID& wanted, BOOL bExactMatch) {
  if (IsEqualGUID(registered, wanted)) return true;
  if (bExactMatch) return false;
  return IsEqualGUID(registered, GUID_NULL) || IsEqualGUID(wanted, GUID_NULL);
}

// A pin of the direction that offers one of the wanted (major, subtype) pairs.
bool PinMatches(const FilterRecord& record, bool output, BOOL bExactMatch, DWORD cTypes, const GUID* pTypes,
                const CLSID* pCategory, bool mustRender) {
  for (const FilterPinRecord& pin : record.pins) {
    if (((pin.flags & REG_PINFLAG_B_OUTPUT) != 0) != output) continue;
    if (mustRender && !(pin.flags & REG_PINFLAG_B_RENDERER)) continue;
    // A pin registered without a category cannot satisfy a search that names one.
    if (pCategory && (!pin.hasCategory || !IsEqualGUID(pin.category, *pCategory))) continue;
    // With no wanted types, the direction, renderer flag and category have already decided, and
    // pTypes may be null.
    if (cTypes == 0) return true;
    // The wanted types are a flat array of pairs: cTypes = 2 means four GUIDs, and t = 1 reads
    // indexes 2 and 3. One pair matching one registered type is enough; a pin registered without
    // types never matches here.
    for (DWORD t = 0; t < cTypes; t++) {
      const GUID& major = pTypes[2 * t];
      const GUID& minor = pTypes[2 * t + 1];
      for (const auto& rt : pin.types)
        if (TypeMatches(rt.first, major, bExactMatch) && TypeMatches(rt.second, minor, bExactMatch)) return true;
    }
  }
  return false;
}

bool HasPin(const FilterRecord& record, bool output) {
  return std::any_of(record.pins.begin(), record.pins.end(),
                     [&](const FilterPinRecord& p) { return ((p.flags & REG_PINFLAG_B_OUTPUT) != 0) == output; });
}

}  // namespace

CFilterMapper::CFilterMapper(LPUNKNOWN pUnk, HRESULT* phr) : CUnknown(L"Filter mapper", pUnk, phr) {}

CUnknown* WINAPI CFilterMapper::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) { return new CFilterMapper(pUnk, phr); }

STDMETHODIMP CFilterMapper::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IFilterMapper2) return GetInterface(static_cast<IFilterMapper2*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Writes the category in two places: its own CLSID key, whose Merit value EnumMatchingFilters
// compares with the requested merit, and an instance key that makes it discoverable. The first
// failing write stops the rest, and values already written stay in place.
STDMETHODIMP CFilterMapper::CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) {
  std::wstring key = L"CLSID\\" + GuidText(clsidCategory);
  std::wstring description = Description ? Description : L"";
  // The byte count includes the terminating null, as REG_SZ data requires: a two-character
  // description is stored as three WCHARs.
  LSTATUS status = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, description.c_str(),
                                   static_cast<DWORD>((description.size() + 1) * sizeof(WCHAR)));
  if (status == ERROR_SUCCESS)
    status = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), L"Merit", REG_DWORD, &dwCategoryMerit, sizeof(DWORD));
  // The category is listed among the categories too.
  std::wstring listed = InstanceKey(CLSID_ActiveMovieCategories, GuidText(clsidCategory));
  std::wstring clsidText = GuidText(clsidCategory);
  if (status == ERROR_SUCCESS)
    status = RegSetKeyValueW(HKEY_CLASSES_ROOT, listed.c_str(), L"FriendlyName", REG_SZ, description.c_str(),
                             static_cast<DWORD>((description.size() + 1) * sizeof(WCHAR)));
  if (status == ERROR_SUCCESS)
    status = RegSetKeyValueW(HKEY_CLASSES_ROOT, listed.c_str(), L"CLSID", REG_SZ, clsidText.c_str(),
                             static_cast<DWORD>((clsidText.size() + 1) * sizeof(WCHAR)));
  if (status == ERROR_SUCCESS)
    status = RegSetKeyValueW(HKEY_CLASSES_ROOT, listed.c_str(), L"Merit", REG_DWORD, &dwCategoryMerit, sizeof(DWORD));
  return HresultFromStatus(status);
}

// The category and instance defaults must stay the same as in RegisterFilter, so that a filter
// registered with null arguments is found again with null arguments. The whole instance key goes,
// including values added through a property bag.
STDMETHODIMP CFilterMapper::UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) {
  const CLSID& category = pclsidCategory ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
  std::wstring instance = szInstance ? szInstance : GuidText(Filter);
  LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, InstanceKey(category, instance).c_str());
  return HresultFromStatus(status);
}

STDMETHODIMP CFilterMapper::RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker,
                                           const CLSID* pclsidCategory, LPCOLESTR szInstance,
                                           const REGFILTER2* prf2) {
  if (!prf2) return E_POINTER;
  if (ppMoniker) *ppMoniker = nullptr;
  FilterRecord record;
  // Conversion comes before any registry write, so a malformed registration leaves the registry
  // untouched.
  HRESULT hr = FilterRecordFromRegFilter2(*prf2, &record);
  if (FAILED(hr)) return hr;
  const CLSID& category = pclsidCategory ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
  std::wstring instance = szInstance ? szInstance : GuidText(clsidFilter);
  // A backslash separates registry keys, so an instance name containing one would land in a nested
  // key instead of directly below the category's Instance key.
  if (instance.empty() || instance.find(L'\\') != std::wstring::npos) return E_INVALIDARG;
  std::wstring key = InstanceKey(category, instance);
  std::wstring name = Name ? Name : L"";
  std::wstring clsidText = GuidText(clsidFilter);
  std::vector<BYTE> data = SerializeFilterRecord(record);
  LSTATUS status = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), L"FriendlyName", REG_SZ, name.c_str(),
                                   static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR)));
  if (status == ERROR_SUCCESS)
    status = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), L"CLSID", REG_SZ, clsidText.c_str(),
                             static_cast<DWORD>((clsidText.size() + 1) * sizeof(WCHAR)));
  if (status == ERROR_SUCCESS)
    status = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), L"FilterData", REG_BINARY, data.data(),
                             static_cast<DWORD>(data.size()));
  // The merit is also inside FilterData, which EnumMatchingFilters uses. This separate value
  // serves CSystemDeviceEnum as a fallback when FilterData cannot be parsed.
  if (status == ERROR_SUCCESS)
    status = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), L"Merit", REG_DWORD, &record.merit, sizeof(DWORD));
  if (status != ERROR_SUCCESS) return HresultFromStatus(status);
  if (ppMoniker) *ppMoniker = CDeviceMoniker::Create(category, instance);
  return S_OK;
}

STDMETHODIMP CFilterMapper::EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL bExactMatch, DWORD dwMerit,
                                                BOOL bInputNeeded, DWORD cInputTypes, const GUID* pInputTypes,
                                                const REGPINMEDIUM*, const CLSID* pPinCategoryIn, BOOL bRender,
                                                BOOL bOutputNeeded, DWORD cOutputTypes, const GUID* pOutputTypes,
                                                const REGPINMEDIUM*, const CLSID* pPinCategoryOut) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  if ((cInputTypes && !pInputTypes) || (cOutputTypes && !pOutputTypes)) return E_POINTER;

  // The default category is always searched, whatever merit it has. It is skipped in the loop
  // below because listing it twice would return its filters twice.
  std::vector<CLSID> categories{CLSID_LegacyAmFilterCategory};
  for (const std::wstring& listed : SubKeys(CategoryInstancesKey(CLSID_ActiveMovieCategories))) {
    CLSID category{};
    DWORD merit = 0;
    if (FAILED(CLSIDFromString(listed.c_str(), &category))) continue;
    if (IsEqualGUID(category, CLSID_LegacyAmFilterCategory)) continue;
    // A category without a readable Merit value is left out, even when dwMerit is 0.
    if (!ReadDword(L"CLSID\\" + listed, L"Merit", &merit) || merit < dwMerit) continue;
    categories.push_back(category);
  }

  struct Match {
    DWORD merit;
    std::wstring name;
    IMoniker* moniker;
  };
  std::vector<Match> matches;
  for (const CLSID& category : categories) {
    for (const std::wstring& instance : SubKeys(CategoryInstancesKey(category))) {
      std::wstring key = InstanceKey(category, instance);
      std::vector<BYTE> data;
      FilterRecord record;
      // Instances without a well-formed record are passed over, so one damaged entry does not fail
      // the search.
      if (!ReadBinary(key, L"FilterData", &data) || !ParseFilterRecord(data.data(), data.size(), &record)) continue;
      if (record.merit < dwMerit) continue;
      if (bInputNeeded && !HasPin(record, false)) continue;
      if (bOutputNeeded && !HasPin(record, true)) continue;
      // The pin scan runs only if something about the pin was asked for. With bRender set and no
      // input types, an input pin carrying the renderer flag is enough.
      if ((cInputTypes || pPinCategoryIn || bRender) &&
          !PinMatches(record, false, bExactMatch, cInputTypes, pInputTypes, pPinCategoryIn, bRender != FALSE))
        continue;
      if ((cOutputTypes || pPinCategoryOut) &&
          !PinMatches(record, true, bExactMatch, cOutputTypes, pOutputTypes, pPinCategoryOut, false))
        continue;
      std::wstring name;
      ReadString(key, L"FriendlyName", &name);
      matches.push_back(Match{record.merit, name, CDeviceMoniker::Create(category, instance)});
    }
  }
  // Stability keeps filters of equal merit in the order they were found, so the default category's
  // come before those of other categories.
  std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.merit > b.merit; });
  std::vector<IMoniker*> monikers;
  for (Match& m : matches) monikers.push_back(m.moniker);
  *ppEnum = NewMonikerEnumerator(monikers);
  // The enumerator holds its own references, so the ones from Create are dropped here. With no
  // matches the caller still gets S_OK and an enumerator over an empty list.
  for (IMoniker* m : monikers) m->Release();
  return S_OK;
}
