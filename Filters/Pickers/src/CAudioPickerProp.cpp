/*
 * Joins a property page to an audio picker by lending the picker the page's callback. The
 * constructor builds the callback object and keeps its interface, OnConnect passes that interface
 * to the picker and holds a reference to the picker, and OnDisconnect withdraws both. Without a
 * callback from the constructor, no connection can succeed.
 */
#include <Pickers/CAudioPickerProp.h>

#include <new>

CUnknown* WINAPI CAudioPickerProp::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* page = new (std::nothrow) CAudioPickerProp(outer, phr);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

CAudioPickerProp::CAudioPickerProp(LPUNKNOWN outer, HRESULT* phr)
    : CBasePropertyPage(L"Audio picker properties", outer, kDialogId, kTitleId) {
  m_pageCallback = new (std::nothrow) CPropPageCallback(this);
  if (!m_pageCallback) {
    if (phr) *phr = E_OUTOFMEMORY;
    return;
  }
  HRESULT hr = m_pageCallback->NonDelegatingQueryInterface(IID_IAudioPickerCallback,
                                                           reinterpret_cast<void**>(&m_callback));
  if (FAILED(hr)) {
    delete m_pageCallback;  // never counted
    m_pageCallback = nullptr;
    m_callback = nullptr;
    if (phr) *phr = hr;
  }
}

CAudioPickerProp::~CAudioPickerProp() {
  // Released while connected: the picker is left without a callback rather than with one whose page is gone.
  if (m_picker) OnDisconnect();
  // The release below need not be the last one, so the callback is cut off from this page before
  // the page's memory goes.
  if (m_pageCallback) m_pageCallback->Detach();
  SafeRelease(m_callback);
}

HRESULT CAudioPickerProp::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return E_POINTER;
  // Connected again without a disconnect: the earlier picker is let go first.
  if (m_picker) OnDisconnect();
  IAudioPicker* picker = nullptr;
  if (FAILED(pUnknown->QueryInterface(IID_IAudioPicker, reinterpret_cast<void**>(&picker)))) return E_NOINTERFACE;
  if (!picker) return E_FAIL;
  // The reference from QueryInterface passes to m_picker only once the picker has accepted the
  // callback; on failure it is given back here.
  if (!m_callback || FAILED(picker->SetCallback(m_callback))) {
    picker->Release();
    return E_UNEXPECTED;
  }
  m_picker = picker;
  return S_OK;
}

HRESULT CAudioPickerProp::OnDisconnect() {
  if (!m_picker) return E_UNEXPECTED;
  m_picker->SetCallback(nullptr);
  m_picker->Release();
  m_picker = nullptr;
  return S_OK;
}

INT_PTR CAudioPickerProp::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG:
      m_dialog = hwnd;
      return TRUE;
    case WM_DESTROY:
      return TRUE;
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}
