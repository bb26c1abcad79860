// The column of collapsible panes: each pane is a header button with a task page below it that a click
// on the header shows or hides. A panel scroll bar scrolls the stack when it is taller than the frame.
// The owner hears 1225 after every toggle.
#pragma once

#include <Mfc/AfxTempl.h>
#include <Mfc/AfxWin.h>
#include <SkinControls/CBaseTaskPage.h>
#include <SkinControls/CCallbackWnd.h>
#include <SkinControls/CHeaderBtn.h>
#include <SkinControls/CMCScrollBar.h>
#include <SkinControls/FrameWindow.h>

class CXPCustomTaskBar : public CDialog, public CCallbackWnd {
 public:
  enum { IDD = 129, kFirstHeaderId = 1025, kLastHeaderId = 1045, kScrollBarId = 1120, kBarWidth = 20 };
  struct Pane {
    CHeaderBtn* header = nullptr;
    CBaseTaskPage* page = nullptr;
  };

  CXPCustomTaskBar();
  ~CXPCustomTaskBar() override;
  BOOL Create(const RECT& rect, CWnd* parent);
  void MoveBar(int x, int y, int cx, int cy);
  // The page was created as a child of the bar's dialog; the bar owns it from now on.
  int AddPage(CString caption, CBaseTaskPage* page);
  CBaseTaskPage* FindPage(int pageId);
  BOOL IsPageExpanded(int pageId);
  BOOL TogglePage(int pageId);
  BOOL ExpandPage(int pageId);
  void ExpandAll();
  void CollapseAll();
  BOOL IsAnyPageExpanded();
  BOOL AreAllPagesExpanded();
  BOOL EnablePages(BOOL enable);
  void ResetPages();
  void NotifySettingsChanged();
  void RedrawPages();
  void DeleteAllPages();

  CMCScrollBar& ScrollBar() { return m_scrollBar; }
  FrameWindow& Frame() { return m_frame; }
  CList<Pane, const Pane&>& Panes() { return m_panes; }

  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnHeader(UINT id);
  DECLARE_MESSAGE_MAP()

 private:
  Pane* FindPane(int pageId);
  void Toggle(UINT headerId);
  void Layout();

  FrameWindow m_frame;
  CList<Pane, const Pane&> m_panes{10};
  CMCScrollBar m_scrollBar;
};
