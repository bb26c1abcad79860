/*
 * Stacks tiles from top to bottom in a frame window beside a vertical scroll bar. Create builds
 * the dialog with its scroll bar, then the frame, and must succeed before AddTile, which moves a
 * tile into the frame and extends the scroll range. The panel owns the tiles it is given and
 * deletes them when its window is destroyed, or in its destructor if that comes first.
 */
#include "CSamplesPanel.h"

#include <SkinControls/SkinPaint.h>

#include <algorithm>

#include "CSample.h"

BEGIN_MESSAGE_MAP(CSamplesPanel, CDialog)
  ON_WM_SIZE()
  ON_WM_MOUSEWHEEL()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CSamplesPanel::CSamplesPanel() : CBaseControl<CDialog>(0xFF5A5A5A, 0xFFFFFFFF) {}

CSamplesPanel::~CSamplesPanel() { DeleteTiles(); }

BOOL CSamplesPanel::Create(const RECT& rect, CWnd* parent) {
  if (!CDialog::Create(IDD, parent)) return FALSE;
  m_wndFrame.SetBackColor(m_crBack);
  if (!m_wndFrame.Create(rect, this)) return FALSE;
  // Last, so that the WM_SIZE it causes finds both the frame and the scroll bar to lay out.
  MoveWindow(&rect);
  return TRUE;
}

BOOL CSamplesPanel::OnInitDialog() {
  CDialog::OnInitDialog();
  CRect client;
  GetClientRect(&client);
  m_wndScrollBar.SetKeepVisible(TRUE);
  m_wndScrollBar.Create(L"VScrollBar", WS_CHILD | WS_VISIBLE,
                        CRect(client.right - kScrollBarWidth, 0, client.right, client.bottom), this, 1);
  return TRUE;
}

BOOL CSamplesPanel::OnBackColorChanged() {
  m_wndFrame.SetBackColor(m_crBack);
  return FALSE;
}

void CSamplesPanel::Layout(int cx, int cy) {
  if (::IsWindow(m_wndFrame.GetSafeHwnd())) m_wndFrame.MoveWindow(0, 0, cx - kScrollBarWidth, cy);
  if (::IsWindow(m_wndScrollBar.GetSafeHwnd())) m_wndScrollBar.MoveWindow(cx - kScrollBarWidth, 0, kScrollBarWidth, cy);
  for (CSample* tile : m_tiles) {
    if (!::IsWindow(tile->GetSafeHwnd())) continue;
    CRect r;
    tile->GetWindowRect(&r);
    // Converted from screen to frame coordinates, the rectangle lets the tile keep its position
    // and height while only the width changes.
    m_wndFrame.ScreenToClient(&r);
    tile->MoveWindow(r.left, r.top, cx - kScrollBarWidth, r.Height());
  }
}

void CSamplesPanel::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (type != SIZE_MINIMIZED) Layout(cx, cy);
}

// The tile must already have a window, as its height is read from it. With a gap of 4 and tiles
// 130 high, the first spans 4 to 134, the second 138 to 268, and the range ends at 268.
void CSamplesPanel::AddTile(CSample* tile) {
  if (!tile) return;
  // The lowest bottom edge of the tiles so far: the largest y.
  int bottom = 0;
  for (CSample* each : m_tiles) {
    if (!::IsWindow(each->GetSafeHwnd())) continue;
    CRect r;
    each->GetWindowRect(&r);
    m_wndFrame.ScreenToClient(&r);
    bottom = std::max(bottom, static_cast<int>(r.bottom));
  }
  CRect client, own;
  GetClientRect(&client);
  tile->GetWindowRect(&own);
  tile->SetParent(&m_wndFrame);
  tile->MoveWindow(0, bottom + kTileGap, client.Width() - kScrollBarWidth, own.Height());
  tile->ShowWindow(SW_SHOW);
  m_tiles.push_back(tile);
  if (::IsWindow(m_wndScrollBar.GetSafeHwnd())) m_wndScrollBar.SetScrollRange(0, bottom + kTileGap + own.Height());
}

BOOL CSamplesPanel::OnMouseWheel(UINT flags, short delta, CPoint point) {
  if (::IsWindow(m_wndScrollBar.GetSafeHwnd())) {
    CRect client;
    GetClientRect(&client);
    // The wheel position arrives in screen coordinates, so the client area is converted to match.
    ClientToScreen(&client);
    if (client.PtInRect(point)) m_wndScrollBar.ScrollBy(delta > 0 ? kWheelStep : -kWheelStep);
  }
  return CDialog::OnMouseWheel(flags, delta, point);
}

BOOL CSamplesPanel::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  skin::Fill(dc->m_hDC, client, skin::ToColorRef(m_crBack));
  return TRUE;
}

void CSamplesPanel::DeleteTiles() {
  for (CSample* tile : m_tiles) {
    if (::IsWindow(tile->GetSafeHwnd())) tile->DestroyWindow();
    delete tile;
  }
  // Emptied so that the destructor's call, after OnDestroy has run, finds nothing to delete twice.
  m_tiles.clear();
}

void CSamplesPanel::OnDestroy() {
  DeleteTiles();
  if (::IsWindow(m_wndFrame.GetSafeHwnd())) m_wndFrame.DestroyWindow();
  CDialog::OnDestroy();
}
