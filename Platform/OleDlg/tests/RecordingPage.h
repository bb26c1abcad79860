// A property page that records what the frame asks of it, and its class factory.
#pragma once

#include <OleDlg/OleCtl.h>

#include <memory>
#include <string>
#include <vector>

// Holds the page's state outside the page, so that a test can steer the answers while the frame
// runs and read the results after the page has deleted itself.
struct PageRecord {
  std::vector<std::string> calls;  // "SetPageSite", "SetPageSite(null)", "SetObjects(1)", "Activate", ...
  std::wstring title = L"Page";
  SIZE size = {120, 80};
  HRESULT applyResult = S_OK;
  HRESULT setObjectsResult = S_OK;
  bool dirty = false;
  IPropertyPageSite* site = nullptr;  // while set
  IUnknown* object = nullptr;         // while set
  HWND window = nullptr;              // while active
  RECT activeRect = {};
  bool released = false;

  int Count(const std::string& call) const {
    int n = 0;
    // Each comparison adds 0 or 1; the whole text must match, so "SetObjects" does not count
    // "SetObjects(1)".
    for (const auto& c : calls) n += c == call;
    return n;
  }
  // Marks the page changed and tells the frame, as a page does when the user edits it.
  void MakeDirty() {
    // Set before the report, so that a frame calling IsPageDirty from within it already gets S_OK.
    dirty = true;
    if (site) site->OnStatusChange(PROPPAGESTATUS_DIRTY);
  }
};

// Keeps nothing but its reference count and the shared record. Pages made by one factory therefore
// write into the same call list.
class RecordingPage : public IPropertyPage {
 public:
  explicit RecordingPage(std::shared_ptr<PageRecord> record) : m_record(std::move(record)) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPropertyPage) {
      *ppv = static_cast<IPropertyPage*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first because the member no longer exists after the delete; the record
    // is marked before it for the same reason.
    ULONG count = --m_cRef;
    if (count == 0) {
      m_record->released = true;
      delete this;
    }
    return count;
  }

  STDMETHODIMP SetPageSite(IPropertyPageSite* site) override {
    m_record->calls.push_back(site ? "SetPageSite" : "SetPageSite(null)");
    // The record owns one reference to the site. A call with null gives it back and leaves the
    // pointer null, which also turns the report in MakeDirty off.
    if (m_record->site) m_record->site->Release();
    m_record->site = site;
    if (site) site->AddRef();
    return S_OK;
  }
  STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL) override {
    m_record->calls.push_back("Activate");
    RegisterWindowClass();
    // In client coordinates of the parent, as the child window is placed with the same numbers.
    m_record->activeRect = *rect;
    m_record->window = CreateWindowExW(0, L"McRecordingPage", m_record->title.c_str(), WS_CHILD | WS_VISIBLE,
                                       rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                                       parent, nullptr, nullptr, nullptr);
    return m_record->window ? S_OK : E_FAIL;
  }
  STDMETHODIMP Deactivate() override {
    m_record->calls.push_back("Deactivate");
    DestroyWindow(m_record->window);
    // Tests read a null window as "not active".
    m_record->window = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override {
    m_record->calls.push_back("GetPageInfo");
    info->size = m_record->size;
    // One more character for the terminator: "First" takes 6. The text comes from CoTaskMemAlloc
    // because by COM's rules the caller frees it with CoTaskMemFree.
    size_t bytes = (m_record->title.size() + 1) * sizeof(WCHAR);
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    std::wmemcpy(info->pszTitle, m_record->title.c_str(), m_record->title.size() + 1);
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
  }
  STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override {
    // Recorded before the refusal below, so a refused call shows up in the list too.
    m_record->calls.push_back("SetObjects(" + std::to_string(count) + ")");
    if (FAILED(m_record->setObjectsResult)) return m_record->setObjectsResult;
    if (m_record->object) m_record->object->Release();
    // Only the first object is kept, with a reference of its own; a count of 0 just drops the old
    // one.
    m_record->object = count ? objects[0] : nullptr;
    if (m_record->object) m_record->object->AddRef();
    return S_OK;
  }
  STDMETHODIMP Show(UINT) override { return S_OK; }
  STDMETHODIMP Move(LPCRECT) override { return S_OK; }
  STDMETHODIMP IsPageDirty() override { return m_record->dirty ? S_OK : S_FALSE; }
  STDMETHODIMP Apply() override {
    m_record->calls.push_back("Apply");
    // A failed Apply leaves the page dirty, so a later attempt finds it still waiting.
    if (SUCCEEDED(m_record->applyResult)) m_record->dirty = false;
    return m_record->applyResult;
  }
  STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(LPMSG) override { return E_NOTIMPL; }

 private:
  // Runs on each activation. Once the class exists, registering it again fails and changes
  // nothing, so the result is ignored.
  static void RegisterWindowClass() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"McRecordingPage";
    RegisterClassExW(&wc);
  }

  ULONG m_cRef = 1;
  std::shared_ptr<PageRecord> m_record;
};

// Makes RecordingPages that all write into one record; registered in the process under a CLSID.
class RecordingPageFactory : public IClassFactory {
 public:
  RecordingPageFactory(REFCLSID clsid, std::shared_ptr<PageRecord> record) : m_record(std::move(record)) {
    // Multiple use lets one registration serve any number of creations until the cookie is revoked
    // in the destructor.
    CoRegisterClassObject(clsid, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
  }
  ~RecordingPageFactory() { CoRevokeClassObject(m_cookie); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      // No AddRef is needed here, since the counts below are fixed and the factory's lifetime does
      // not depend on them.
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }   // lives on the test's stack
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // The new page starts with a count of 1, QueryInterface makes it 2, and Release leaves the
    // caller's 1. If the interface is refused, the same Release brings the count to 0 and deletes
    // the page.
    auto* page = new RecordingPage(m_record);
    HRESULT hr = page->QueryInterface(riid, ppv);
    page->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  std::shared_ptr<PageRecord> m_record;
  DWORD m_cookie = 0;
};
