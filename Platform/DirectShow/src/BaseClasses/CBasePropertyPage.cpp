/*
 * Hosts a dialog resource as a COM property page and links its window messages and edits to a
 * derived page. The frame supplies a site and an object through SetPageSite and SetObjects, and
 * Activate creates the dialog, whose messages DialogProc routes to OnReceiveMessage. SetDirty
 * records an edit and tells the site, after which Apply hands the change to OnApplyChanges. Show
 * and Move need an active dialog, which lasts until Deactivate. GetPageInfo can be called without
 * one, as it measures a temporary copy.
 */
#include <DirectShow/BaseClasses/CBasePropertyPage.h>

#include <Com/Com.h>

#include <cstring>
#include <cwchar>

namespace {

const WCHAR kMeasureClass[] = L"McPropertyPageMeasure";
constexpr int kMaxTitle = 256;

// The size of the page's dialog in pixels, from a hidden copy made under a hidden top-level window.
// The copy's procedure gets no page (null WM_INITDIALOG parameter), so the page sees none of it.
HRESULT MeasureDialog(HINSTANCE module, int dialogId, SIZE* size) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = module;
  wc.lpszClassName = kMeasureClass;
  RegisterClassExW(&wc);  // already registered is fine
  HWND host = CreateWindowExW(0, kMeasureClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, module, nullptr);
  if (!host) return E_FAIL;
  HWND dialog =
      CreateDialogParamW(module, MAKEINTRESOURCEW(dialogId), host, CBasePropertyPage::DialogProc, 0);
  HRESULT hr = E_FAIL;
  RECT rect = {};
  // Window coordinates include the dialog's border, so a rectangle from 100 to 420 across gives a
  // width of 320. size is written only on success.
  if (dialog && GetWindowRect(dialog, &rect)) {
    size->cx = rect.right - rect.left;
    size->cy = rect.bottom - rect.top;
    hr = S_OK;
  }
  // The dialog goes before its host, and both are destroyed whether or not the measurement worked.
  if (dialog) DestroyWindow(dialog);
  DestroyWindow(host);
  return hr;
}

}  // namespace

CBasePropertyPage::CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId,
                                     HINSTANCE hInstance)
    : CUnknown(pName, pUnk), m_hInstance(hInstance), m_TitleId(TitleId), m_DialogId(DialogId) {}

CBasePropertyPage::~CBasePropertyPage() {
  // A page released while still active must not leave its dialog pointing at a dead object.
  if (m_hwnd) {
    // With the pointer cleared, DialogProc returns FALSE for the messages that DestroyWindow
    // sends, instead of calling into an object under destruction.
    SetWindowLongPtrW(m_hwnd, DWLP_USER, 0);
    DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
  }
  SafeRelease(m_pPageSite);
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, static_cast<LONG_PTR>(lParam));
    auto* page = reinterpret_cast<CBasePropertyPage*>(lParam);
    if (!page) return TRUE;  // a copy made to measure the dialog
    // m_Dlg is set here, while CreateDialogParamW is still running and m_hwnd is still null. Code
    // that handles WM_INITDIALOG must therefore use m_Dlg or the hwnd argument.
    page->m_Dlg = hwnd;
  }
  auto* page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!page) return FALSE;  // messages before WM_INITDIALOG, or of a measuring copy
  return page->OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) {
  // Unhandled: the dialog manager does the default.
  return FALSE;
}

void CBasePropertyPage::SetDirty() {
  // The flag is kept even without a site, so a later Apply still finds the change.
  m_bDirty = TRUE;
  if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* pPageSite) {
  if (pPageSite) {
    // A site is never replaced directly: the frame has to pass null first, which releases the old
    // one. Passing null when there is none is an error as well.
    if (m_pPageSite) return E_UNEXPECTED;
    m_pPageSite = pPageSite;
    m_pPageSite->AddRef();
    return NOERROR;
  }
  if (!m_pPageSite) return E_UNEXPECTED;
  m_pPageSite->Release();
  m_pPageSite = nullptr;
  return NOERROR;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND hwndParent, LPCRECT prect, BOOL) {
  if (!prect) return E_POINTER;
  // One dialog at a time: a second Activate without a Deactivate in between would lose the first
  // window's handle.
  if (m_hwnd) return E_UNEXPECTED;
  HWND dialog = CreateDialogParamW(m_hInstance, MAKEINTRESOURCEW(m_DialogId), hwndParent, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
  if (!dialog) return E_OUTOFMEMORY;
  m_hwnd = dialog;
  // Tab and the other dialog keys of the frame reach into the page.
  SetWindowLongW(m_hwnd, GWL_EXSTYLE, GetWindowLongW(m_hwnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  // OnActivate runs with the dialog already created, so it can fill the controls before the page
  // is moved into place and shown. If it fails, the window is destroyed without a call to
  // OnDeactivate.
  HRESULT hr = OnActivate();
  if (FAILED(hr)) {
    DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    m_Dlg = nullptr;
    return hr;
  }
  Move(prect);
  return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
  if (!m_hwnd) return E_UNEXPECTED;
  // The style is removed first so that the frame's keyboard navigation no longer enters a page
  // that is being torn down.
  SetWindowLongW(m_hwnd, GWL_EXSTYLE, GetWindowLongW(m_hwnd, GWL_EXSTYLE) & ~WS_EX_CONTROLPARENT);
  // The window still exists here, so a derived page can read its controls one last time.
  OnDeactivate();
  DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  m_Dlg = nullptr;
  return NOERROR;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* pPageInfo) {
  if (!pPageInfo) return E_POINTER;
  WCHAR title[kMaxTitle] = {};
  LoadStringW(m_hInstance, m_TitleId, title, kMaxTitle);
  // The terminator is included: a title of 5 characters takes (5 + 1) * 2 = 12 bytes. If the
  // string resource is missing, the buffer stays empty and the title is an empty string.
  size_t bytes = (std::wcslen(title) + 1) * sizeof(WCHAR);
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, title, bytes);
  SIZE size = {};
  HRESULT hr = MeasureDialog(m_hInstance, m_DialogId, &size);
  if (FAILED(hr)) {
    // pPageInfo has not been touched yet, so the copy is still owned here. Once it is stored in
    // pszTitle, the caller must free it with CoTaskMemFree.
    CoTaskMemFree(copy);
    return hr;
  }
  pPageInfo->cb = sizeof(PROPPAGEINFO);
  pPageInfo->pszTitle = copy;
  pPageInfo->size = size;
  pPageInfo->pszDocString = nullptr;
  pPageInfo->pszHelpFile = nullptr;
  pPageInfo->dwHelpContext = 0;
  return NOERROR;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) {
  if (cObjects == 1) {
    if (!ppUnk || !*ppUnk) return E_POINTER;
    m_bObjectSet = TRUE;
    return OnConnect(*ppUnk);
  }
  if (cObjects == 0) {
    m_bObjectSet = FALSE;
    return OnDisconnect();
  }
  return E_UNEXPECTED;  // a page edits one object
}

STDMETHODIMP CBasePropertyPage::Show(UINT nCmdShow) {
  if (!m_hwnd) return E_UNEXPECTED;
  if (nCmdShow != SW_SHOW && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_HIDE) return E_INVALIDARG;
  ShowWindow(m_hwnd, static_cast<int>(nCmdShow));
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return NOERROR;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT prect) {
  if (!prect) return E_POINTER;
  if (!m_hwnd) return E_UNEXPECTED;
  // MoveWindow takes a width and a height, not the opposite corner: left 10 and right 210 become a
  // width of 200.
  MoveWindow(m_hwnd, prect->left, prect->top, prect->right - prect->left, prect->bottom - prect->top, TRUE);
  return NOERROR;
}

STDMETHODIMP CBasePropertyPage::Apply() {
  // Both an object and a site are required, even when there is nothing to apply.
  if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
  if (!m_bDirty) return NOERROR;
  HRESULT hr = OnApplyChanges();
  // After a failure the page stays dirty, so the next Apply tries again.
  if (SUCCEEDED(hr)) m_bDirty = FALSE;
  return hr;
}
