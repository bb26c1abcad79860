// The library's edit box: light text on grey with a sunken frame, an optional number filter, Enter that
// ends the input, and message 1315 to the parent when it loses the focus.
#pragma once

#include <Mfc/AfxWin.h>

class CMCEdit : public CEdit {
 public:
  enum : DWORD {
    kAnyText = 1,       // all other bits ignored
    kDigits = 2,        // 0 to 9
    kDecimal = 4,       // digits and one decimal point, not first nor right after a leading minus
    kLeadingMinus = 8,  // a minus sign as the first character
  };
  CMCEdit();
  ~CMCEdit() override;
  // Whether the filter admits the whole text.
  static BOOL Admits(DWORD filter, const CString& text);
  // The colours of the edit for its parent's WM_CTLCOLOR; returns the background brush.
  HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  void SetBackColor(COLORREF colour);
  void SetTextColor(COLORREF colour) { m_crText = colour; }
  void SetFilter(DWORD filter) { m_dwFilter = filter; }

  COLORREF m_crReadOnlyText = RGB(0xC4, 0xC4, 0xC4);
  COLORREF m_crText = RGB(0xFF, 0xFF, 0xFF);
  DWORD m_dwFilter = kAnyText;
  COLORREF m_crBack = RGB(0x78, 0x78, 0x78);

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnNcPaint();
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnPaste();
  afx_msg BOOL OnKillFocusReflect();
  DECLARE_MESSAGE_MAP()

 private:
  // The text with the selection replaced by insert.
  CString Candidate(const CString& insert) const;
  HBRUSH m_hBrush = nullptr;
};
