// A vertically scrolling column of tiles: the frame window that holds them and a skinned scroll bar at
// the right. Its text is the content type it shows ("All" for every sample).
#pragma once

#include <SkinControls/CBaseControl.h>
#include <SkinControls/CMCScrollBar.h>

#include <list>

#include "CFrameWindow.h"

class CSample;

class CSamplesPanel : public CDialog, public CBaseControl<CDialog> {
 public:
  enum { IDD = 132, kScrollBarWidth = 20, kTileGap = 2, kWheelStep = 22 };
  CSamplesPanel();
  ~CSamplesPanel() override;

  BOOL Create(const RECT& rect, CWnd* parent);
  // Places a created tile under the others in the frame window and takes ownership of it.
  void AddTile(CSample* tile);
  BOOL OnBackColorChanged() override;

  CFrameWindow& Frame() { return m_wndFrame; }
  CMCScrollBar& ScrollBar() { return m_wndScrollBar; }
  const std::list<CSample*>& Tiles() const { return m_tiles; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void Layout(int cx, int cy);
  void DeleteTiles();

  CFrameWindow m_wndFrame;
  CMCScrollBar m_wndScrollBar;
  std::list<CSample*> m_tiles;
};
