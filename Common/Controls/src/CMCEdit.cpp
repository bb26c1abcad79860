/*
 * Filters what goes into an edit field and reports its value to the parent when the focus leaves.
 * OnChar and OnPaste build the text as it would be after the input with Candidate, ask Admits
 * about the whole of it, and pass the input to the base class if it is accepted. The rest paints
 * the border and supplies the colours.
 */
#include <SkinControls/CMCEdit.h>
#include <SkinControls/OwnerMessages.h>
#include <SkinControls/SkinPaint.h>

#include <Com/Stream.h>

#include <algorithm>

BEGIN_MESSAGE_MAP(CMCEdit, CEdit)
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_NCPAINT()
  ON_WM_GETDLGCODE()
  ON_WM_CHAR()
  ON_WM_PASTE()
  ON_CONTROL_REFLECT_EX(EN_KILLFOCUS, &CMCEdit::OnKillFocusReflect)
END_MESSAGE_MAP()

CMCEdit::CMCEdit() : m_hBrush(::CreateSolidBrush(m_crBack)) {}

CMCEdit::~CMCEdit() { ::DeleteObject(m_hBrush); }

// With kDecimal and kLeadingMinus set, "-1.5" passes, while ".5", "-.5" and "1.2.3" fail: a point
// needs something other than the minus before it and may occur once. Empty text and a lone "-"
// pass too, so that a number can be typed from its start.
BOOL CMCEdit::Admits(DWORD filter, const CString& text) {
  if (filter & kAnyText) return TRUE;
  bool leadingMinus = false, point = false;
  for (int i = 0; i < text.GetLength(); ++i) {
    const wchar_t c = text[i];
    if (i == 0 && (filter & kLeadingMinus) && c == L'-') {
      leadingMinus = true;
    } else if (c >= L'0' && c <= L'9' && (filter & (kDigits | kDecimal))) {
    } else if (c == L'.' && (filter & kDecimal) && i != 0 && !(leadingMinus && i == 1) && !point) {
      point = true;
    } else {
      return FALSE;
    }
  }
  return TRUE;
}

void CMCEdit::SetBackColor(COLORREF colour) {
  m_crBack = colour;
  ::DeleteObject(m_hBrush);
  m_hBrush = ::CreateSolidBrush(colour);
  if (::IsWindow(m_hWnd)) Invalidate(TRUE);
}

HBRUSH CMCEdit::CtlColor(CDC* dc, UINT) {
  const bool readOnly = (GetStyle() & ES_READONLY) || !IsWindowEnabled();
  dc->SetTextColor(readOnly ? m_crReadOnlyText : m_crText);
  dc->SetBkColor(m_crBack);
  return m_hBrush;
}

void CMCEdit::PreSubclassWindow() {
  // This replaces a colour set before the window was attached, so callers must set theirs after
  // creation.
  SetBackColor(RGB(0x78, 0x78, 0x78));
  CEdit::PreSubclassWindow();
}

void CMCEdit::OnNcPaint() {
  CWindowDC dc(this);
  CRect window;
  GetWindowRect(&window);
  POINT client{0, 0};
  ClientToScreen(&client);
  // The gap between the window's top and the client's top is taken as the border width for all
  // four sides. A gap of 2 gives the outer ring and one inner ring.
  const int border = client.y - window.top;
  CRect r(0, 0, window.Width(), window.Height());
  skin::Draw3d(dc.m_hDC, r, RGB(0x2E, 0x2E, 0x2E), RGB(0x6D, 0x6D, 0x6D));
  for (int i = 1; i < border; ++i) {
    r.DeflateRect(1, 1);
    skin::Draw3d(dc.m_hDC, r, RGB(0x5A, 0x5A, 0x5A), RGB(0x64, 0x64, 0x64));
  }
}

// Asking for all keys keeps a dialog from taking Enter, which OnChar uses to end the input.
UINT CMCEdit::OnGetDlgCode() { return CEdit::OnGetDlgCode() | DLGC_WANTALLKEYS; }

// The insert replaces the selection: with "123" and the selection from 1 to 2, inserting "9" gives
// "193". The bounds are clamped to the text so that Left and Mid get valid positions.
CString CMCEdit::Candidate(const CString& insert) const {
  CString text;
  GetWindowText(text);
  int start = 0, end = 0;
  GetSel(start, end);
  if (start > end) std::swap(start, end);
  start = std::max(0, std::min(start, text.GetLength()));
  end = std::max(start, std::min(end, text.GetLength()));
  return text.Left(start) + insert + text.Mid(end);
}

void CMCEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (m_dwFilter & kAnyText) {
    CEdit::OnChar(ch, repeat, flags);
    return;
  }
  if (ch == 13) {
    // The input ends: the focus goes to the main window, and the edit reports its value as it loses it.
    CWnd* main = AfxGetMainWnd();
    if (!main || main == this) main = GetTopLevelParent();
    if (main) main->SetFocus();
    return;
  }
  const bool shift = ::GetKeyState(VK_SHIFT) < 0;
  // Backspace and, without Shift, the codes for copy, paste and cut go past the filter, since
  // Admits would refuse them as characters.
  if (ch == 8 || (!shift && (ch == 3 || ch == 22 || ch == 24))) {
    CEdit::OnChar(ch, repeat, flags);
    return;
  }
  const wchar_t typed[2] = {static_cast<wchar_t>(ch), 0};
  if (Admits(m_dwFilter, Candidate(typed))) CEdit::OnChar(ch, repeat, flags);
}

void CMCEdit::OnPaste() {
  if (!::OpenClipboard(m_hWnd)) return;
  bool admitted = false;
  if (HANDLE data = ::IsClipboardFormatAvailable(CF_TEXT) ? ::GetClipboardData(CF_TEXT) : nullptr) {
    const char* text = static_cast<const char*>(::GlobalLock(data));
    if (text) admitted = Admits(m_dwFilter, Candidate(CString(CStringA(text))));
    ::GlobalUnlock(data);
  }
  ::CloseClipboard();
  // The base class opens the clipboard itself, so it is called after the clipboard was closed
  // above. A paste is taken whole or not at all.
  if (admitted) CEdit::OnPaste();
}

BOOL CMCEdit::OnKillFocusReflect() {
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_VALUE_EDITED, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(m_hWnd));
  // FALSE lets the parent receive the normal EN_KILLFOCUS as well.
  return FALSE;
}
