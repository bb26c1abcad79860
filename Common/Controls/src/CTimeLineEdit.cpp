/*
 * Wraps a child edit box in a window that its owner can treat as a single control. Text messages
 * sent to the outer window are passed to the edit, and the edit answers its own colour requests.
 * When the edit reports a committed value, the wrapper parses the text and sends the number on
 * under its own control ID.
 */
#include <SkinControls/CTimeLineEdit.h>
#include <SkinControls/OwnerMessages.h>
#include <SkinControls/SkinPaint.h>

#include <cwchar>

BEGIN_MESSAGE_MAP(CTimeLineEdit, CWnd)
  ON_WM_SIZE()
  ON_WM_ENABLE()
  ON_WM_CTLCOLOR()
  ON_WM_SETTEXT()
  ON_WM_GETTEXT()
  ON_WM_GETTEXTLENGTH()
  ON_MESSAGE(WM_VALUE_EDITED, &CTimeLineEdit::OnEditCommitted)
END_MESSAGE_MAP()

BOOL CTimeLineEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // A new brush is made on each call; RegisterControlClass deletes it when the class already
  // exists, so repeated creation leaves no spare brushes behind.
  skin::RegisterControlClass(L"TimeLineEditCtrl", ::CreateSolidBrush(RGB(0x69, 0x69, 0x69)));
  if (!CWnd::Create(L"TimeLineEditCtrl", L"", style, rect, parent, id)) return FALSE;
  CFont* font = skin::MainWindowFont(parent);
  if (font) SetFont(font, FALSE);
  CRect client;
  GetClientRect(&client);
  m_wndEdit.CreateEx(WS_EX_STATICEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_WANTRETURN | ES_AUTOHSCROLL | ES_RIGHT,
                     CRect(1, 1, client.Width() - 2, client.Height() - 2), this, 1024);
  m_wndEdit.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  m_wndEdit.SetFilter(CMCEdit::kDecimal | CMCEdit::kLeadingMinus);
  m_wndEdit.SetBackColor(RGB(0x78, 0x78, 0x78));
  if (font) m_wndEdit.SetFont(font, FALSE);
  return TRUE;
}

void CTimeLineEdit::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // WM_SIZE can arrive while CWnd::Create is still running, before the edit exists, hence the
  // window check.
  if (::IsWindow(m_wndEdit.m_hWnd)) m_wndEdit.MoveWindow(1, 1, cx - 2, cy - 2);
}

void CTimeLineEdit::OnEnable(BOOL enable) {
  // The edit becomes read-only rather than disabled itself.
  if (::IsWindow(m_wndEdit.m_hWnd)) m_wndEdit.SetReadOnly(!enable);
}

HBRUSH CTimeLineEdit::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (wnd && wnd->GetSafeHwnd() == m_wndEdit.m_hWnd) return m_wndEdit.CtlColor(dc, ctlColor);
  return CWnd::OnCtlColor(dc, wnd, ctlColor);
}

int CTimeLineEdit::OnSetText(LPCTSTR text) {
  return ::IsWindow(m_wndEdit.m_hWnd) ? static_cast<int>(m_wndEdit.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)))
                                      : FALSE;
}

int CTimeLineEdit::OnGetText(int maxChars, LPTSTR buffer) {
  return ::IsWindow(m_wndEdit.m_hWnd)
             ? static_cast<int>(m_wndEdit.SendMessage(WM_GETTEXT, static_cast<WPARAM>(maxChars), reinterpret_cast<LPARAM>(buffer)))
             : 0;
}

UINT CTimeLineEdit::OnGetTextLength() {
  return ::IsWindow(m_wndEdit.m_hWnd) ? static_cast<UINT>(m_wndEdit.SendMessage(WM_GETTEXTLENGTH)) : 0;
}

LRESULT CTimeLineEdit::OnEditCommitted(WPARAM, LPARAM) {
  CString text;
  m_wndEdit.GetWindowText(text);
  // The cast drops the fraction toward zero: "12.9" gives 12, "-3.7" gives -3, and empty text
  // gives 0.
  const int value = static_cast<int>(std::wcstod(text.GetString(), nullptr));
  Send(WM_VALUE_EDITED, static_cast<WPARAM>(GetDlgCtrlID()), value);
  return 0;
}
