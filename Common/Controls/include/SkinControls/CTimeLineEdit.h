// A framed numeric field beside the time line ("TimeLineEditCtrl"): an inner signed-decimal edit whose
// text is the control's text. When an edit ends the owner gets 1315 with the typed whole number.
#pragma once

#include <Mfc/AfxWin.h>
#include <SkinControls/CCallbackWnd.h>
#include <SkinControls/CMCEdit.h>

class CTimeLineEdit : public CWnd, public CCallbackWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  CMCEdit& Edit() { return m_wndEdit; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnEnable(BOOL enable);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg int OnSetText(LPCTSTR text);
  afx_msg int OnGetText(int maxChars, LPTSTR buffer);
  afx_msg UINT OnGetTextLength();
  afx_msg LRESULT OnEditCommitted(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  CMCEdit m_wndEdit;
};
