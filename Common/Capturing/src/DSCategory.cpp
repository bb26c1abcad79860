/*
 * Looks up the devices of one DirectShow category by index and returns their names, filters or
 * wrapped filters. FindMoniker and GetCount skip monikers whose property bag does not open, so
 * both number the devices alike. The walks share one enumerator and its position, which is why
 * each starts with Reset. If COM creation failed or the category is empty, m_monikers is null, the
 * count is 0 and lookups fail.
 */
#include <Capturing/DSCategory.h>
#include <Capturing/TextCopy.h>

DSCategory::DSCategory(REFCLSID category) : m_devices(nullptr), m_monikers(nullptr), m_category(category) {
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&m_devices)))) {
    m_devices = nullptr;
    return;
  }
  // S_FALSE and a null enumerator: the category is empty.
  if (m_devices->CreateClassEnumerator(category, &m_monikers, 0) != S_OK && m_monikers) {
    m_monikers->Release();
    m_monikers = nullptr;
  }
}

// Clearing both pointers makes a second call harmless, which the destructor relies on after an
// explicit Free.
void DSCategory::Free() {
  if (m_monikers) m_monikers->Release();
  m_monikers = nullptr;
  if (m_devices) m_devices->Release();
  m_devices = nullptr;
}

// The moniker enumerator is asked first, so an interface that both objects support, such as
// IUnknown, comes from it and not from the device enumerator.
HRESULT DSCategory::QueryInterface(REFIID riid, void** ppv) {
  if (m_monikers && SUCCEEDED(m_monikers->QueryInterface(riid, ppv))) return S_OK;
  if (m_devices) return m_devices->QueryInterface(riid, ppv);
  if (ppv) *ppv = nullptr;
  return E_NOINTERFACE;
}

DSCategory::~DSCategory() { DSCategory::Free(); }

// The caller must release the returned moniker, and also the bag if it asked for one. A negative
// index or one past the end gives null, with the bag null too.
IMoniker* DSCategory::FindMoniker(int index, IPropertyBag** bag) {
  if (bag) *bag = nullptr;
  if (!m_monikers || index < 0) return nullptr;
  m_monikers->Reset();
  IMoniker* moniker = nullptr;
  int seen = 0;
  while (m_monikers->Next(1, &moniker, nullptr) == S_OK && moniker) {
    IPropertyBag* properties = nullptr;
    if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&properties))) &&
        properties) {
      // The index advances only for monikers with a readable bag: if the second of three has none,
      // index 1 returns the third.
      if (seen++ == index) {
        if (bag) {
          *bag = properties;
        } else {
          properties->Release();
        }
        return moniker;
      }
      properties->Release();
    }
    moniker->Release();
    moniker = nullptr;
  }
  return nullptr;
}

int DSCategory::GetCount() {
  if (!m_monikers) return 0;
  int count = 0;
  try {
    m_monikers->Reset();
    IMoniker* moniker = nullptr;
    while (m_monikers->Next(1, &moniker, nullptr) == S_OK && moniker) {
      IPropertyBag* properties = nullptr;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                           reinterpret_cast<void**>(&properties))) &&
          properties) {
        ++count;
        properties->Release();
      }
      moniker->Release();
      moniker = nullptr;
    }
  } catch (...) {
  }
  return count;
}

HRESULT DSCategory::GetFriendlyName(int index, LPWSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  IPropertyBag* bag = nullptr;
  IMoniker* moniker = FindMoniker(index, &bag);
  if (!moniker) return E_FAIL;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = bag->Read(L"FriendlyName", &value, nullptr);
  // The text is copied before VariantClear, which frees the BSTR it came from.
  if (SUCCEEDED(hr) && value.vt == VT_BSTR && value.bstrVal) *name = CopyText(value.bstrVal);
  VariantClear(&value);
  bag->Release();
  moniker->Release();
  // A successful read without usable text becomes a failure, so success guarantees a non-null
  // name.
  if (SUCCEEDED(hr) && !*name) return E_FAIL;
  return hr;
}

HRESULT DSCategory::CreateFilter(int index, IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  IMoniker* moniker = FindMoniker(index, nullptr);
  if (!moniker) return E_FAIL;
  HRESULT hr = BindMoniker(moniker, 0, IID_IBaseFilter, reinterpret_cast<void**>(filter));
  moniker->Release();
  if (SUCCEEDED(hr) && !*filter) return E_FAIL;
  return hr;
}

HRESULT DSCategory::GetDisplayName(int index, LPWSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  IMoniker* moniker = FindMoniker(index, nullptr);
  if (!moniker) return E_FAIL;
  IBindCtx* context = nullptr;
  HRESULT hr = CreateBindCtx(0, &context);
  if (SUCCEEDED(hr)) {
    LPOLESTR display = nullptr;
    hr = moniker->GetDisplayName(context, nullptr, &display);
    if (SUCCEEDED(hr) && display) {
      *name = CopyText(display);
      IMalloc* allocator = nullptr;
      // The moniker allocated the display string with the COM task allocator, so it has to go back
      // there once copied.
      if (SUCCEEDED(CoGetMalloc(1, &allocator)) && allocator) {
        allocator->Free(display);
        allocator->Release();
      }
    }
    context->Release();
  }
  moniker->Release();
  if (SUCCEEDED(hr) && !*name) return E_FAIL;
  return hr;
}

DSFilterBase* DSCategory::CreateFilterWrapper(int index) {
  IBaseFilter* filter = nullptr;
  if (FAILED(CreateFilter(index, &filter)) || !filter) return nullptr;
  // The wrapper takes over the reference from CreateFilter, so nothing is released here; the
  // caller deletes the wrapper.
  return new DSFilterBase(filter, true);
}
