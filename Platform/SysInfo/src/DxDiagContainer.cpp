/*
 * Keeps named properties and named child containers in two lists and serves them through a
 * reference-counted COM interface. The setters and AddChild fill the lists; callers then count,
 * enumerate by index or look up by name. Lookups compare names exactly, case included, and take
 * the first match, so a later entry with the same name is enumerated but not found. Only the
 * reference count is atomic, so a container should be filled before other threads see it.
 */
#include "DxDiagContainer.h"

#include <Win32/Interlocked.h>
#include <Win32/StringApi.h>

namespace {

// The size counts characters including the terminator: "ABC" needs 4. With 3 the call fails and
// leaves the buffer as it was, so a name is never cut short.
HRESULT CopyName(const std::wstring& text, LPWSTR name, DWORD size) {
  if (name == nullptr) return E_POINTER;
  if (text.size() + 1 > size) return E_INVALIDARG;
  lstrcpynW(name, text.c_str(), static_cast<int>(size));
  return S_OK;
}

}  // namespace

DxDiagContainer::~DxDiagContainer() {
  // Gives back the one reference per child that AddChild took over. A child that a caller still
  // holds lives on.
  for (auto& child : m_children) child.second->Release();
}

STDMETHODIMP DxDiagContainer::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDxDiagContainer) {
    *object = static_cast<IDxDiagContainer*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) DxDiagContainer::AddRef() { return InterlockedIncrement(&m_refs); }

STDMETHODIMP_(ULONG) DxDiagContainer::Release() {
  // The new count is kept in a local because m_refs no longer exists once the object has deleted
  // itself.
  LONG refs = InterlockedDecrement(&m_refs);
  if (refs == 0) delete this;
  return refs;
}

STDMETHODIMP DxDiagContainer::GetNumberOfChildContainers(DWORD* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<DWORD>(m_children.size());
  return S_OK;
}

STDMETHODIMP DxDiagContainer::EnumChildContainerNames(DWORD index, LPWSTR name, DWORD size) {
  if (index >= m_children.size()) return E_INVALIDARG;
  return CopyName(m_children[index].first, name, size);
}

STDMETHODIMP DxDiagContainer::GetChildContainer(LPCWSTR name, IDxDiagContainer** container) {
  if (name == nullptr || container == nullptr) return E_POINTER;
  *container = nullptr;
  for (auto& child : m_children)
    if (child.first == name) {
      // The caller gets a reference of its own, must release it, and may keep the child longer
      // than this container.
      child.second->AddRef();
      *container = child.second;
      return S_OK;
    }
  return E_INVALIDARG;
}

STDMETHODIMP DxDiagContainer::GetNumberOfProps(DWORD* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<DWORD>(m_props.size());
  return S_OK;
}

STDMETHODIMP DxDiagContainer::EnumPropNames(DWORD index, LPWSTR name, DWORD size) {
  if (index >= m_props.size()) return E_INVALIDARG;
  return CopyName(m_props[index].first, name, size);
}

// The old content of the variant is overwritten, not freed, so callers pass an empty one and clear
// it afterwards to free a string. An unknown name leaves it untouched.
STDMETHODIMP DxDiagContainer::GetProp(LPCWSTR name, VARIANT* value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  for (auto& prop : m_props) {
    if (prop.first != name) continue;
    VariantInit(value);
    value->vt = prop.second.type;
    switch (prop.second.type) {
      case VT_BSTR:
        value->bstrVal = SysAllocString(prop.second.text.c_str());
        // The source pointer is never null here, so a null result can only mean that memory ran
        // out.
        if (value->bstrVal == nullptr) return E_OUTOFMEMORY;
        break;
      case VT_BOOL:
        value->boolVal = prop.second.number ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case VT_UI4:
        value->ulVal = static_cast<ULONG>(prop.second.number);
        break;
      // VT_I4, the one remaining type that the setters store.
      default:
        value->lVal = prop.second.number;
        break;
    }
    return S_OK;
  }
  return E_INVALIDARG;
}

void DxDiagContainer::SetString(const std::wstring& name, const std::wstring& value) {
  if (!value.empty()) m_props.push_back({name, {VT_BSTR, value, 0}});
}

void DxDiagContainer::SetDWord(const std::wstring& name, DWORD value) {
  // The value is kept in a signed field and cast back in GetProp: 3000000000 is stored as
  // -1294967296 and comes out as 3000000000 again.
  m_props.push_back({name, {VT_UI4, L"", static_cast<LONG>(value)}});
}

void DxDiagContainer::SetLong(const std::wstring& name, LONG value) { m_props.push_back({name, {VT_I4, L"", value}}); }

void DxDiagContainer::SetBool(const std::wstring& name, bool value) {
  m_props.push_back({name, {VT_BOOL, L"", value ? 1 : 0}});
}

void DxDiagContainer::AddChild(const std::wstring& name, DxDiagContainer* child) { m_children.push_back({name, child}); }
