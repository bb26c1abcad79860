// A numeric field with a caption ("LocationCtrl"): a label and a signed-decimal edit. When an edit ends
// the owner gets 1315 with the whole change of the value since what it was last told.
#pragma once

#include <Mfc/AfxWin.h>
#include <SkinControls/CCallbackWnd.h>
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/CMCEdit.h>

class CMCLocation : public CWnd, public CCallbackWnd {
 public:
  CMCLocation() = default;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Shows the value ("%.2f"), unblanking the control; sends nothing.
  void SetValue(const float& value);
  float GetValue() const { return m_fValue; }
  // Hides the edit until the next value.
  void Blank();
  BOOL IsBlank() const { return m_bBlank; }
  CMCEdit& Edit() { return m_wndEdit; }
  CCustomStatic& Label() { return m_wndLabel; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg int OnSetText(LPCTSTR text);
  afx_msg int OnGetText(int maxChars, LPTSTR buffer);
  afx_msg UINT OnGetTextLength();
  afx_msg LRESULT OnEditCommitted(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  void ShowEdit();

  CString m_strCaption;
  float m_fValue = 0;
  // The value the owner has applied: the last value shown plus every whole change sent since, so that
  // fractions of edits add up instead of being dropped.
  double m_dReported = 0;
  BOOL m_bBlank = TRUE;
  CCustomStatic m_wndLabel;
  CMCEdit m_wndEdit;
};
