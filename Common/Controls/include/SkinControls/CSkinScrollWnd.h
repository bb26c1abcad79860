// The skinned scroll-bar kit: a frame window ("SkinScrollBarFrame") that takes a scrolling window's place
// and shows bitmap-skinned bars for it. The window goes into a clipping window inside the frame, sized so
// that its own bars lie outside the visible area; the kit follows the window's scroll state after every
// message it handles.
#pragma once

#include <Mfc/AfxWin.h>
#include <SkinControls/CSkinScrollBar.h>

class CSkinScrollWnd : public CWnd {
 public:
  enum { kVertId = 1, kHorzId = 2, kLimitId = 3 };
  ~CSkinScrollWnd() override;
  // Puts window into a new frame; null when it has one already or cannot be framed.
  static CSkinScrollWnd* Skin(HWND window, HBITMAP skin);
  // Gives the window its procedure, parent, style and place back and destroys the frame.
  static BOOL Unskin(HWND window);
  // The frame holding a window, or null.
  static CSkinScrollWnd* FrameOf(HWND window);

  // Reads the window's scroll state into the bars and lays them out again when that changed.
  void Update();
  CSkinScrollBar& VertBar() { return m_vert; }
  CSkinScrollBar& HorzBar() { return m_horz; }
  HWND Target() const { return m_hTarget; }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  static LRESULT CALLBACK TargetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Layout();
  static bool Shows(HWND window, int bar, SCROLLINFO* info);

  HWND m_hTarget = nullptr;
  HBITMAP m_hSkin = nullptr;
  WNDPROC m_pOldProc = nullptr;
  HWND m_hOldParent = nullptr;
  DWORD m_dwOldStyle = 0;
  CWnd m_limit;
  CSkinScrollBar m_vert;
  CSkinScrollBar m_horz;
  bool m_bVert = false;
  bool m_bHorz = false;
  bool m_bUpdating = false;
};

// The kit's two operations as the controls use them.
inline CSkinScrollWnd* SkinWndScroll(CWnd* window, HBITMAP skin) {
  return CSkinScrollWnd::Skin(window->GetSafeHwnd(), skin);
}
inline BOOL UnskinWndScroll(CWnd* window) { return CSkinScrollWnd::Unskin(window->GetSafeHwnd()); }
