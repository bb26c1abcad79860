/*
 * Wraps one IBaseFilter obtained from a class id, a moniker display name or a pointer handed in,
 * and gives access to its pins and property pages. m_owner decides whether the wrapper releases
 * the filter. A constructor cannot report failure: it leaves m_filter null, and the lookups then
 * return null, false or an error.
 */
#include <Capturing/DSFilterBase.h>

#include <OleDlg/OleCtl.h>

DSFilterBase::DSFilterBase() : m_filter(nullptr) {}

DSFilterBase::DSFilterBase(REFCLSID clsid) : m_filter(nullptr) { Create(clsid); }

// Text that does not parse as a GUID is bound as a display name, and so is a GUID that creates no
// filter. The null GUID leaves the wrapper empty.
DSFilterBase::DSFilterBase(LPCWSTR text) : m_filter(nullptr) {
  if (!text) return;
  CLSID clsid = GUID_NULL;
  if (FAILED(IIDFromString(text, &clsid))) {
    BindDisplayName(text);
    return;
  }
  if (IsEqualGUID(clsid, GUID_NULL)) return;
  Create(clsid);
  if (!m_filter) BindDisplayName(text);
}

// No AddRef happens here: with owner true the wrapper takes over the caller's reference, otherwise
// the caller must keep the filter alive.
DSFilterBase::DSFilterBase(IBaseFilter* filter, bool owner) : m_filter(filter) { m_owner = owner; }

DSFilterBase::~DSFilterBase() {
  if (m_filter && m_owner) m_filter->Release();
  m_filter = nullptr;
}

void DSFilterBase::Create(REFCLSID clsid) {
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&m_filter))))
    m_filter = nullptr;
}

void DSFilterBase::Free() {
  // A borrowed filter is only forgotten: its reference belongs to someone else.
  if (m_filter && m_owner) m_filter->Release();
  m_filter = nullptr;
}

HRESULT DSFilterBase::QueryInterface(REFIID riid, void** ppv) {
  if (!m_filter) {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return m_filter->QueryInterface(riid, ppv);
}

IPin* DSFilterBase::GetPin(int index, PIN_DIRECTION direction) {
  if (!m_filter) return nullptr;
  IEnumPins* pins = nullptr;
  if (FAILED(m_filter->EnumPins(&pins)) || !pins) return nullptr;
  IPin* found = nullptr;
  IPin* pin = nullptr;
  int seen = 0;
  while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    // The order of the tests matters, since seen may advance only for pins of the wanted
    // direction. With pins in, out, out and output index 1, the second output pin matches. The
    // caller releases it.
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == direction && seen++ == index) {
      found = pin;
    } else {
      pin->Release();
    }
  }
  pins->Release();
  return found;
}

bool DSFilterBase::HasPropertyPages() {
  ISpecifyPropertyPages* pages = nullptr;
  if (FAILED(QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages))) || !pages) return false;
  pages->Release();
  return true;
}

HRESULT DSFilterBase::ShowPropertyPages(HWND owner) {
  ISpecifyPropertyPages* pages = nullptr;
  HRESULT hr = QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages));
  if (FAILED(hr)) return hr;
  CAUUID uuids = {0, nullptr};
  hr = pages->GetPages(&uuids);
  if (SUCCEEDED(hr)) {
    IUnknown* unknown = nullptr;
    hr = m_filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (SUCCEEDED(hr)) {
      FILTER_INFO info = {};
      hr = m_filter->QueryFilterInfo(&info);
      if (SUCCEEDED(hr)) {
        hr = OleCreatePropertyFrame(owner, 0, 0, info.achName, 1, &unknown, uuids.cElems, uuids.pElems, 0, 0,
                                    nullptr);
        // QueryFilterInfo adds a reference to the graph it reports.
        if (info.pGraph) info.pGraph->Release();
      }
      unknown->Release();
    }
    // GetPages allocates the id array and leaves freeing it to the caller.
    CoTaskMemFree(uuids.pElems);
  }
  pages->Release();
  return hr;
}

HRESULT DSFilterBase::BindDisplayName(LPCWSTR name) {
  IBindCtx* context = nullptr;
  HRESULT hr = CreateBindCtx(0, &context);
  if (FAILED(hr)) return hr;
  IMoniker* moniker = nullptr;
  ULONG eaten = 0;
  hr = MkParseDisplayName(context, name, &eaten, &moniker);
  context->Release();
  if (FAILED(hr)) return hr;
  IBaseFilter* filter = nullptr;
  hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  moniker->Release();
  if (FAILED(hr)) return hr;
  if (!filter) return -1;
  // The old filter goes only once the new one is bound, so a failed bind keeps it. Free must run
  // before m_owner changes, because it reads the old ownership.
  Free();
  m_filter = filter;
  m_owner = true;
  return hr;
}
