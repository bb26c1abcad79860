/*
 * Joins a label and a numeric edit field into one control that shows a value and reports how far
 * the user changed it. SetValue writes the number into the edit and sets the base for later
 * changes. When the edit loses the focus it sends WM_VALUE_EDITED here, and OnEditCommitted sends
 * a message of the same number on with the change instead of a window handle. The window text of
 * the control is the label's caption.
 */
#include <SkinControls/CMCLocation.h>
#include <SkinControls/OwnerMessages.h>
#include <SkinControls/SkinPaint.h>

#include <cwchar>

BEGIN_MESSAGE_MAP(CMCLocation, CWnd)
  ON_WM_SIZE()
  ON_WM_CTLCOLOR()
  ON_WM_SETTEXT()
  ON_WM_GETTEXT()
  ON_WM_GETTEXTLENGTH()
  ON_MESSAGE(WM_VALUE_EDITED, &CMCLocation::OnEditCommitted)
END_MESSAGE_MAP()

BOOL CMCLocation::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  skin::RegisterControlClass(L"LocationCtrl", ::CreateSolidBrush(RGB(0x69, 0x69, 0x69)));
  if (!CWnd::Create(L"LocationCtrl", m_strCaption, style, rect, parent, id)) return FALSE;
  CFont* font = skin::MainWindowFont(parent);
  if (font) SetFont(font, FALSE);
  CRect client;
  GetClientRect(&client);
  const int h = client.Height();
  m_wndLabel.Create(L"Test", WS_CHILD | WS_VISIBLE | SS_CENTER, CRect(1, 1, 20, h - 5), this, 0xFFFF);
  m_wndLabel.SetTextColor(RGB(0x5A, 0x5A, 0x5A));
  if (!m_strCaption.IsEmpty()) m_wndLabel.SetWindowText(m_strCaption);
  m_wndEdit.CreateEx(WS_EX_STATICEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_RIGHT | ES_AUTOHSCROLL,
                     CRect(h + 3, 0, client.Width(), h - 1), this, 1024);
  m_wndEdit.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
  m_wndEdit.SetFilter(CMCEdit::kDecimal | CMCEdit::kLeadingMinus);
  m_wndEdit.SetBackColor(RGB(0x78, 0x78, 0x78));
  if (font) {
    m_wndEdit.SetFont(font, FALSE);
    m_wndLabel.SetFont(font, FALSE);
  }
  return TRUE;
}

void CMCLocation::ShowEdit() {
  if (!m_bBlank) return;
  m_bBlank = FALSE;
  if (::IsWindow(m_wndEdit.m_hWnd)) m_wndEdit.ShowWindow(SW_SHOW);
}

void CMCLocation::SetValue(const float& value) {
  m_fValue = value;
  // A value set by the program becomes the new base, so it is not reported as a change later.
  m_dReported = value;
  ShowEdit();
  CString text;
  text.Format(L"%.2f", static_cast<double>(value));
  if (::IsWindow(m_wndEdit.m_hWnd)) m_wndEdit.SetWindowText(text);
}

// Hides the edit but keeps the value; the next SetValue or committed edit shows it again.
void CMCLocation::Blank() {
  m_bBlank = TRUE;
  if (::IsWindow(m_wndEdit.m_hWnd)) m_wndEdit.ShowWindow(SW_HIDE);
}

void CMCLocation::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  CRect window;
  GetWindowRect(&window);
  const int h = window.Height(), w = window.Width();
  // A size message can arrive while the window is being created, before the children exist.
  if (::IsWindow(m_wndLabel.m_hWnd)) m_wndLabel.MoveWindow(1, 1, h, h - 2);
  // At 100 by 20 the edit starts at 23, is 77 wide and 19 high, to the right of the label.
  if (::IsWindow(m_wndEdit.m_hWnd)) m_wndEdit.MoveWindow(h + 3, 0, w - h - 3, h - 1);
}

HBRUSH CMCLocation::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (wnd && wnd->GetSafeHwnd() == m_wndEdit.m_hWnd) return m_wndEdit.CtlColor(dc, ctlColor);
  return CWnd::OnCtlColor(dc, wnd, ctlColor);
}

int CMCLocation::OnSetText(LPCTSTR text) {
  m_strCaption = text ? text : L"";
  if (::IsWindow(m_wndLabel.m_hWnd)) m_wndLabel.SetWindowText(m_strCaption);
  return TRUE;
}

// maxChars counts the terminating null. A caption "Width" with room for 4 gives "Wid" and returns
// 3; the rest of the buffer is filled with nulls.
int CMCLocation::OnGetText(int maxChars, LPTSTR buffer) {
  if (!buffer || maxChars <= 0) return 0;
  const int n = std::min(maxChars - 1, m_strCaption.GetLength());
  wmemcpy(buffer, m_strCaption.GetString(), n);
  wmemset(buffer + n, 0, maxChars - n);
  return n;
}

UINT CMCLocation::OnGetTextLength() { return static_cast<UINT>(m_strCaption.GetLength()); }

LRESULT CMCLocation::OnEditCommitted(WPARAM, LPARAM) {
  CString text;
  m_wndEdit.GetWindowText(text);
  const double typed = std::wcstod(text.GetString(), nullptr);
  // The change is cut to a whole number, and m_dReported moves on by just that much, so the
  // fraction carries over. From 1.00, typing 2.50 reports 1 and leaves the base at 2.00; typing
  // 3.00 then reports another 1, where a base of 2.50 would have given 0.
  const int change = static_cast<int>(typed - m_dReported);
  m_fValue = static_cast<float>(typed);
  m_dReported += change;
  ShowEdit();
  Send(WM_VALUE_EDITED, static_cast<WPARAM>(GetDlgCtrlID()), change);
  return 0;
}
