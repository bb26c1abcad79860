/*
 * Keeps an ordered list of named string options behind COM-style methods, built on the find,
 * append and remove primitives it calls. The content is filled lazily: EnsurePopulated runs the
 * Populate hook once, before the list is read. Methods that take a name look up its index and then
 * work by position. For lookups a missing name or index is not an error: the call returns S_OK and
 * the out value shows that nothing was found.
 */
#include <Log/IOptionsImpl.h>

#include <Log/OptionsList.h>

#include <utility>
#include <vector>

IOptionsImpl::~IOptionsImpl() = default;

void IOptionsImpl::Populate() {}

// m_populating stops recursion: if Populate calls a method that needs the list filled, the nested
// call returns at once and works on the entries added so far.
void IOptionsImpl::EnsurePopulated() {
  if (m_populated || m_populating) return;
  m_populating = 1;
  Populate();
  m_populated = 1;
  m_populating = 0;
}

STDMETHODIMP IOptionsImpl::GetCount(LONG* count) {
  if (!count) return E_POINTER;
  EnsurePopulated();
  *count = OptionCount();
  return S_OK;
}

// A null name fails with E_INVALIDARG from IndexOf, whereas Remove, GetValue and SetValue treat it
// as not found, because FindOption answers -1 for null.
STDMETHODIMP IOptionsImpl::Exists(LPCWSTR name, VARIANT_BOOL* exists) {
  if (!exists) return E_POINTER;
  *exists = VARIANT_FALSE;
  LONG index = -1;
  HRESULT hr = IndexOf(name, &index);
  if (FAILED(hr)) return hr;
  *exists = index >= 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP IOptionsImpl::Remove(LPCWSTR name, VARIANT_BOOL* removed) {
  if (!removed) return E_POINTER;
  *removed = VARIANT_FALSE;
  EnsurePopulated();
  LONG index = FindOption(name);
  if (index < 0) return S_OK;
  return RemoveAt(index, removed);
}

// Populate runs again after the removal, so default entries come back with their default values.
// removed tells whether the list held anything before; a list not yet populated counts as empty.
STDMETHODIMP IOptionsImpl::Clear(VARIANT_BOOL* removed) {
  if (!removed) return E_POINTER;
  *removed = RemoveAllOptions() ? VARIANT_TRUE : VARIANT_FALSE;
  m_populating = 1;
  Populate();
  m_populated = 1;
  m_populating = 0;
  return S_OK;
}

STDMETHODIMP IOptionsImpl::RemoveAt(LONG index, VARIANT_BOOL* removed) {
  if (!removed) return E_POINTER;
  EnsurePopulated();
  *removed = RemoveOption(index) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP IOptionsImpl::GetValueAt(LONG index, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  EnsurePopulated();
  COption* option = OptionAt(index);
  if (!option) return S_OK;
  // Passing the length copies text with embedded zeros whole. An empty value still gives a
  // non-null BSTR, so a null result with S_OK means that the index is out of range.
  BSTR text = option->GetValue();
  *value = SysAllocStringLen(text, SysStringLen(text));
  return *value ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP IOptionsImpl::GetValue(LPCWSTR name, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  EnsurePopulated();
  LONG index = FindOption(name);
  if (index < 0) return S_OK;
  return GetValueAt(index, value);
}

STDMETHODIMP IOptionsImpl::Add(LPCWSTR name, LPCWSTR value, LONG* count) {
  if (!count) return E_POINTER;
  *count = -1;
  VARIANT_BOOL exists = VARIANT_FALSE;
  HRESULT hr = Exists(name, &exists);
  if (FAILED(hr)) return hr;
  // Refusing a name that exists keeps names unique among the options added here; count stays -1 on
  // this path.
  if (exists || !value) return E_INVALIDARG;
  if (!AppendOption(name, value, FALSE)) return E_OUTOFMEMORY;
  *count = OptionCount();
  return S_OK;
}

STDMETHODIMP IOptionsImpl::IndexOf(LPCWSTR name, LONG* index) {
  if (!index) return E_POINTER;
  *index = -1;
  if (!name) return E_INVALIDARG;
  EnsurePopulated();
  *index = FindOption(name);
  return S_OK;
}

STDMETHODIMP IOptionsImpl::SetValue(LPCWSTR name, LPCWSTR value, VARIANT_BOOL* set) {
  if (!set) return E_POINTER;
  *set = VARIANT_FALSE;
  EnsurePopulated();
  LONG index = FindOption(name);
  if (index < 0) return S_OK;
  return SetValueAt(index, value, set);
}

STDMETHODIMP IOptionsImpl::SetValueAt(LONG index, LPCWSTR value, VARIANT_BOOL* set) {
  if (!set) return E_POINTER;
  *set = VARIANT_FALSE;
  if (!value) return E_INVALIDARG;
  EnsurePopulated();
  COption* option = OptionAt(index);
  if (!option) return S_OK;
  if (!option->SetValue(value)) return E_OUTOFMEMORY;
  *set = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP IOptionsImpl::GetNameAt(LONG index, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  EnsurePopulated();
  COption* option = OptionAt(index);
  if (!option) return S_OK;
  const std::wstring& text = option->GetName();
  *name = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP IOptionsImpl::Put(LPCWSTR name, LPCWSTR value, LONG* index) {
  if (!index) return E_POINTER;
  HRESULT hr = IndexOf(name, index);
  if (FAILED(hr)) return hr;
  if (*index >= 0) {
    VARIANT_BOOL set = VARIANT_FALSE;
    return SetValueAt(*index, value, &set);
  }
  return Add(name, value, index);
}

HRESULT IOptionsImpl::CopyOptions(BOOL builtIn, IOptions** options) {
  if (!options) return E_POINTER;
  *options = nullptr;
  EnsurePopulated();
  std::vector<std::pair<std::wstring, std::wstring>> copies;
  for (LONG i = 0; i < OptionCount(); ++i) {
    COption* option = OptionAt(i);
    // Both sides are reduced to true or false first, because a BOOL may hold any nonzero value for
    // true.
    if ((option->IsBuiltIn() != FALSE) == (builtIn != FALSE)) {
      BSTR value = option->GetValue();
      copies.emplace_back(option->GetName(), std::wstring(value, SysStringLen(value)));
    }
  }
  CComObject<COptionsList>* list = nullptr;
  if (FAILED(CComObject<COptionsList>::CreateInstance(&list)) || !list) return E_NOINTERFACE;
  // CreateInstance returns an object with a reference count of zero, so this reference keeps it
  // alive until QueryInterface has taken one for the caller. If that fails, the Release below
  // destroys the list.
  list->AddRef();
  for (const auto& copy : copies) {
    LONG index = -1;
    list->Put(copy.first.c_str(), copy.second.c_str(), &index);
  }
  HRESULT hr = list->QueryInterface(__uuidof(IOptions), reinterpret_cast<void**>(options));
  list->Release();
  return hr;
}
