#include "CPropertyFrame.h"

#include <Controls/CommCtrl.h>
#include <Gdi/WinGdi.h>
#include <Win32/DebugApi.h>

#include <algorithm>
#include <cstring>

#include "CPropertyFrameTabs.h"
#include "CPropertyPageSite.h"

namespace {

constexpr int kBorder = 2;  // pixels of the frame drawn around the pages

// Dialog units of the template; WM_INITDIALOG lays the frame out again around the pages' sizes.
constexpr short kMargin = 7;
constexpr short kGap = 4;
constexpr short kTabHeight = 14;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;

HINSTANCE FrameModule() { return GetModuleHandleW(nullptr); }

void Log(LPCWSTR what, HRESULT hr) {
  WCHAR text[160];
  swprintf(text, sizeof(text) / sizeof(text[0]), L"Property frame: %ls failed (0x%08X)\n", what,
           static_cast<unsigned>(hr));
  OutputDebugStringW(text);
}

// Writes the in-memory template: words, UTF-16 strings and DWORD-aligned items.
class TemplateWriter {
 public:
  void Bytes(const void* data, size_t size) {
    const BYTE* p = static_cast<const BYTE*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
  }
  void Word(WORD w) { Bytes(&w, sizeof(w)); }
  void String(const std::wstring& text) {
    for (wchar_t c : text) {
      auto code = static_cast<unsigned long>(c);
      if (code > 0xFFFF) {
        code -= 0x10000;
        Word(static_cast<WORD>(0xD800 + (code >> 10)));
        Word(static_cast<WORD>(0xDC00 + (code & 0x3FF)));
      } else {
        Word(static_cast<WORD>(code));
      }
    }
    Word(0);
  }
  void AlignDword() {
    while (m_bytes.size() % 4) m_bytes.push_back(0);
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
            const std::wstring& className, const std::wstring& text) {
    AlignDword();
    DLGITEMTEMPLATE item = {static_cast<DWORD>(style | WS_CHILD | WS_VISIBLE), 0, x, y, cx, cy, id};
    Bytes(&item, sizeof(item));
    if (classAtom) {
      Word(0xFFFF);
      Word(classAtom);
    } else {
      String(className);
    }
    String(text);
    Word(0);  // no creation data
  }
  std::vector<BYTE> Take() { return std::move(m_bytes); }

 private:
  std::vector<BYTE> m_bytes;
};

}  // namespace

CPropertyFrame::CPropertyFrame(LPCOLESTR caption, LCID lcid) : m_lcid(lcid) {
  m_caption = caption && *caption ? std::wstring(caption) + L" Properties" : std::wstring(L"Properties");
}

CPropertyFrame::~CPropertyFrame() { ReleasePages(); }

HRESULT CPropertyFrame::CreatePages(ULONG cPages, const CLSID* clsids, ULONG cObjects, LPUNKNOWN* objects) {
  HRESULT firstError = S_OK;
  auto failed = [&firstError](LPCWSTR what, HRESULT hr) {
    Log(what, hr);
    if (SUCCEEDED(firstError)) firstError = hr;
  };
  for (ULONG i = 0; i < cPages; ++i) {
    Page page;
    HRESULT hr = CoCreateInstance(clsids[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                  reinterpret_cast<void**>(&page.page));
    if (FAILED(hr) || !page.page) {
      failed(L"creating a page", FAILED(hr) ? hr : E_NOINTERFACE);
      continue;
    }
    page.site = new CPropertyPageSite(this, m_lcid);
    hr = page.page->SetPageSite(page.site);
    if (SUCCEEDED(hr)) {
      hr = page.page->SetObjects(cObjects, objects);
      if (FAILED(hr)) {
        failed(L"giving a page its objects", hr);
        page.page->SetPageSite(nullptr);
      }
    } else {
      failed(L"giving a page its site", hr);
    }
    PROPPAGEINFO info = {};
    info.cb = sizeof(info);
    if (SUCCEEDED(hr)) {
      hr = page.page->GetPageInfo(&info);
      if (FAILED(hr)) {
        failed(L"asking a page for its size", hr);
        page.page->SetObjects(0, nullptr);
        page.page->SetPageSite(nullptr);
      }
    }
    if (FAILED(hr)) {
      page.page->Release();
      page.site->Detach();
      page.site->Release();
      continue;
    }
    page.title = info.pszTitle ? info.pszTitle : L"";
    page.size = info.size;
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    m_pages.push_back(page);
  }
  if (m_pages.empty()) return FAILED(firstError) ? firstError : E_FAIL;
  return S_OK;
}

std::vector<BYTE> CPropertyFrame::BuildTemplate() const {
  TemplateWriter w;
  DLGTEMPLATE dialog = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, WS_EX_CONTROLPARENT, 4,
                        0, 0, 200, 100};
  w.Bytes(&dialog, sizeof(dialog));
  w.Word(0);  // no menu
  w.Word(0);  // the dialog class
  w.String(m_caption);
  w.Word(8);
  w.String(L"MS Shell Dlg");
  w.Item(WS_TABSTOP, kMargin, kMargin, 100, kTabHeight, kTabsId, 0, CPropertyFrameTabs::kClassName, L"");
  w.Item(WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, kButtonWidth, kButtonHeight, IDOK, 0x0080, L"", L"OK");
  w.Item(WS_TABSTOP | BS_PUSHBUTTON, 0, 0, kButtonWidth, kButtonHeight, IDCANCEL, 0x0080, L"", L"Cancel");
  w.Item(WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 0, 0, kButtonWidth, kButtonHeight, kApplyId, 0x0080, L"",
         L"&Apply");
  return w.Take();
}

HRESULT CPropertyFrame::Run(HWND owner, int x, int y) {
  InitCommonControls();
  if (!CPropertyFrameTabs::Register(FrameModule())) return HRESULT_FROM_WIN32(GetLastError());
  std::vector<BYTE> bytes = BuildTemplate();
  // Positioned in the owner's client area.
  POINT origin = {x, y};
  if (owner) ClientToScreen(owner, &origin);
  m_body.left = origin.x;  // kept until WM_INITDIALOG places the frame
  m_body.top = origin.y;
  INT_PTR result = DialogBoxIndirectParamW(FrameModule(), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner,
                                           FrameProc, reinterpret_cast<LPARAM>(this));
  DWORD error = GetLastError();
  ReleasePages();
  if (result == -1) return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
  return S_OK;
}

INT_PTR CALLBACK CPropertyFrame::FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    reinterpret_cast<CPropertyFrame*>(lParam)->OnInitDialog(hwnd);
    return TRUE;
  }
  auto* frame = reinterpret_cast<CPropertyFrame*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!frame) return FALSE;
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          if (SUCCEEDED(frame->ApplyAll())) frame->Close(IDOK);
          return TRUE;
        case IDCANCEL:
          frame->Close(IDCANCEL);
          return TRUE;
        case kApplyId:
          frame->ApplyAll();
          return TRUE;
        case kTabsId:
          if (HIWORD(wParam) == CPropertyFrameTabs::kSelChange)
            frame->SelectPage(static_cast<int>(SendMessageW(frame->m_tabs, CPropertyFrameTabs::kGetSel, 0, 0)));
          return TRUE;
      }
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT body = frame->m_body;
      DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
      EndPaint(hwnd, &ps);
      return TRUE;
    }
    case WM_DESTROY:
      // Destroyed without OK or Cancel (its owner went away): the page's window goes first.
      frame->DeactivateCurrent();
      frame->m_hwnd = nullptr;
      frame->m_tabs = nullptr;
      break;
  }
  return FALSE;
}

void CPropertyFrame::OnInitDialog(HWND hwnd) {
  m_hwnd = hwnd;
  m_tabs = GetDlgItem(hwnd, kTabsId);
  POINT origin = {m_body.left, m_body.top};

  RECT units = {kMargin, kGap, kButtonWidth, kButtonHeight};
  MapDialogRect(hwnd, &units);
  RECT tabUnits = {0, kTabHeight, 0, 0};
  MapDialogRect(hwnd, &tabUnits);
  const int margin = units.left, gap = units.top, buttonWidth = units.right, buttonHeight = units.bottom;
  const int tabHeight = tabUnits.top;

  int pageWidth = 0, pageHeight = 0;
  for (const Page& page : m_pages) {
    pageWidth = std::max<int>(pageWidth, page.size.cx);
    pageHeight = std::max<int>(pageHeight, page.size.cy);
  }
  const int bodyWidth = std::max(pageWidth + 2 * kBorder, 3 * buttonWidth + 2 * gap);
  m_body = {margin, margin + tabHeight, margin + bodyWidth, margin + tabHeight + pageHeight + 2 * kBorder};
  m_pageRect = {m_body.left + kBorder, m_body.top + kBorder, m_body.left + kBorder + pageWidth,
                m_body.top + kBorder + pageHeight};
  const int buttonsTop = m_body.bottom + margin;
  const int clientWidth = m_body.right + margin;
  const int clientHeight = buttonsTop + buttonHeight + margin;

  // The strip covers the top edge of the pages' frame, so that the selected tab opens into it.
  MoveWindow(m_tabs, margin, margin, bodyWidth, tabHeight + kBorder, FALSE);
  int x = m_body.right - buttonWidth;
  for (int id : {kApplyId, IDCANCEL, IDOK}) {
    MoveWindow(GetDlgItem(hwnd, id), x, buttonsTop, buttonWidth, buttonHeight, FALSE);
    x -= buttonWidth + gap;
  }
  RECT window = {}, client = {};
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  SetWindowPos(hwnd, nullptr, origin.x, origin.y,
               clientWidth + (window.right - window.left) - (client.right - client.left),
               clientHeight + (window.bottom - window.top) - (client.bottom - client.top),
               SWP_NOZORDER | SWP_NOACTIVATE);

  SendMessageW(m_tabs, WM_SETFONT, static_cast<WPARAM>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), FALSE);
  for (const Page& page : m_pages)
    SendMessageW(m_tabs, CPropertyFrameTabs::kAddTab, 0, reinterpret_cast<LPARAM>(page.title.c_str()));
  SelectPage(0);
  UpdateApply();
}

void CPropertyFrame::SelectPage(int index) {
  if (index < 0 || index >= static_cast<int>(m_pages.size()) || index == m_current) return;
  DeactivateCurrent();
  m_current = index;
  SendMessageW(m_tabs, CPropertyFrameTabs::kSetSel, static_cast<WPARAM>(index), 0);
  HRESULT hr = m_pages[index].page->Activate(m_hwnd, &m_pageRect, TRUE);
  m_active = SUCCEEDED(hr);
  if (!m_active) Log(L"activating a page", hr);
}

void CPropertyFrame::DeactivateCurrent() {
  if (m_current >= 0 && m_active) m_pages[m_current].page->Deactivate();
  m_active = false;
}

HRESULT CPropertyFrame::ApplyAll() {
  for (size_t i = 0; i < m_pages.size(); ++i) {
    IPropertyPage* page = m_pages[i].page;
    if (page->IsPageDirty() != S_OK) continue;
    HRESULT hr = page->Apply();
    if (FAILED(hr)) {
      Log(L"applying a page", hr);
      SelectPage(static_cast<int>(i));
      UpdateApply();
      return hr;
    }
  }
  UpdateApply();
  return S_OK;
}

void CPropertyFrame::UpdateApply() {
  if (!m_hwnd) return;
  bool dirty = std::any_of(m_pages.begin(), m_pages.end(), [](const Page& p) { return p.page->IsPageDirty() == S_OK; });
  EnableWindow(GetDlgItem(m_hwnd, kApplyId), dirty);
}

void CPropertyFrame::OnPageStatusChange(CPropertyPageSite* site, DWORD flags) {
  if (!m_hwnd) return;
  if (flags & PROPPAGESTATUS_VALIDATE) {
    for (const Page& page : m_pages) {
      if (page.site != site || page.page->IsPageDirty() != S_OK) continue;
      HRESULT hr = page.page->Apply();
      if (FAILED(hr)) Log(L"applying a page", hr);
    }
    UpdateApply();
  } else if (flags & PROPPAGESTATUS_DIRTY) {
    EnableWindow(GetDlgItem(m_hwnd, kApplyId), TRUE);
  } else if (flags & PROPPAGESTATUS_CLEAN) {
    UpdateApply();
  }
}

void CPropertyFrame::Close(INT_PTR result) {
  DeactivateCurrent();
  EndDialog(m_hwnd, result);
}

void CPropertyFrame::ReleasePages() {
  DeactivateCurrent();
  for (Page& page : m_pages) {
    page.page->SetObjects(0, nullptr);
    page.page->SetPageSite(nullptr);
    page.page->Release();
    page.site->Detach();
    page.site->Release();
  }
  m_pages.clear();
  m_current = -1;
}
