// The layout of the main window: the task bar on the left, the preview right of it, the time line and
// the band of controls at the bottom; its background and the colours of its skinned edits.
#include "MattecraftDlg.h"

#include <Rendering/Rendering.h>
#include <SkinControls/CMCEdit.h>
#include <SkinControls/CXPCustomTaskBar.h>

#include <initializer_list>

#include "Resource.h"

namespace {
const int kMinTrackWidth = 930;
const int kMinTrackHeight = 540;
const int kBandHeight = 30;
const int kLocationWidth = 120;

CRect ChildRect(CWnd* parent, CWnd* child) {
  CRect r;
  child->GetWindowRect(&r);
  parent->ScreenToClient(&r);
  return r;
}
}  // namespace

void CMattecraftDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (type == SIZE_MINIMIZED || !m_timeLine.GetSafeHwnd()) return;
  CRect R;
  GetClientRect(&R);

  // The time line and its placeholder across the bottom, above the band of controls.
  CWnd* place = GetDlgItem(IDC_TIMELINE_PLACE);
  const CRect placeRect = place ? ChildRect(this, place) : ChildRect(this, &m_timeLine);
  const int L = placeRect.left;
  const int h = placeRect.Height();
  const int tlTop = R.bottom - h - kBandHeight;
  if (place) place->MoveWindow(L, tlTop, R.Width() - 2 * L, h, FALSE);
  m_timeLine.MoveWindow(L, tlTop, R.Width() - 2 * L, h, TRUE);
  const CRect TL = ChildRect(this, &m_timeLine);

  // The separator line just above the time line.
  if (CWnd* separator = GetDlgItem(IDC_SEPARATOR)) {
    const CRect before = ChildRect(this, separator);
    separator->ModifyStyle(WS_BORDER, 0);
    const CRect after(before.left, TL.top - 4, before.left + R.Width(), TL.top);
    separator->MoveWindow(after.left, after.top, after.Width(), after.Height(), FALSE);
    separator->Invalidate();
    CRect overlap;
    if (overlap.IntersectRect(&before, &TL)) RedrawWindow(&after, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_ALLCHILDREN);
  }

  // Places a control of the band at x with its own size, centred in the band; its width, 0 when absent.
  auto place_at = [&](UINT id, int x) -> int {
    CWnd* control = GetDlgItem(id);
    if (!control) return 0;
    const CRect r = ChildRect(this, control);
    control->MoveWindow(x, TL.bottom + (kBandHeight - r.Height()) / 2, r.Width(), r.Height(), TRUE);
    return r.Width();
  };
  auto width_of = [&](UINT id) -> int {
    CWnd* control = GetDlgItem(id);
    return control ? ChildRect(this, control).Width() : 0;
  };

  // Left group, left to right; controls in one braces group share their place.
  int x = TL.left;
  for (std::initializer_list<UINT> group :
       {std::initializer_list<UINT>{IDC_ANIMATIONS}, {IDC_INTERP_0, IDC_INTERP_1}, {IDC_DEL_KEY, IDC_ADD_KEY},
        {IDC_TOOL_MOVE, IDC_TOOL_SCALE, IDC_TOOL_ROTATE}}) {
    int last = 0;
    for (UINT id : group) last = place_at(id, x);
    x += last + 5;
  }
  const int leftLimit = x;

  // Right group, right to left, each right-aligned at x.
  x = TL.right;
  for (std::initializer_list<UINT> group :
       {std::initializer_list<UINT>{IDC_LENGTH}, {IDC_POSITION}, {IDC_GO_END}, {IDC_NEXT_KEY}, {IDC_PLAY, IDC_PLAY_STOP},
        {IDC_PREV_KEY}, {IDC_GO_START}, {IDC_RENDER, IDC_RENDER_STOP}}) {
    int last = 0;
    for (UINT id : group) {
      const int w = width_of(id);
      place_at(id, x - w);
      last = w;
    }
    x -= last + 5;
    if (*group.begin() == IDC_LENGTH) x -= 2;
  }
  x -= 5;
  const int rightLimit = x;

  // Middle group: the location fields narrow when the room between the groups runs short.
  const int W = (width_of(IDC_SET_START) + 25) + width_of(IDC_SET_STOP) + width_of(IDC_RANGE_START) +
                width_of(IDC_RANGE_STOP);
  int locationWidth = kLocationWidth;
  if (rightLimit - leftLimit < W + 370) locationWidth = (rightLimit - W - leftLimit - 10) / 3;
  x = leftLimit;
  for (UINT id : {IDC_X, IDC_Y, IDC_Z}) {
    if (CWnd* control = GetDlgItem(id)) {
      const CRect r = ChildRect(this, control);
      control->MoveWindow(x, TL.bottom + (kBandHeight - r.Height()) / 2, locationWidth, r.Height(), TRUE);
    }
    x += locationWidth + 5;
  }
  for (UINT id : {IDC_SET_START, IDC_RANGE_START, IDC_RANGE_STOP, IDC_SET_STOP}) x += place_at(id, x) + 5;

  if (m_taskBar && m_taskBar->Frame().GetSafeHwnd()) {
    const CRect F = ChildRect(this, &m_taskBar->Frame());
    m_taskBar->MoveBar(F.left, F.top, F.Width(), R.bottom - h - 35 - F.top);
  }
  PlacePreview();
  // The renderer takes the preview's new size from the control.
  if (m_renderer && m_preview.GetSafeHwnd()) m_renderer->UpdateViewport();
}

void CMattecraftDlg::PlacePreview() {
  if (!m_timeLine.GetSafeHwnd() || !m_preview.GetSafeHwnd() || !m_taskBar || !m_taskBar->Frame().GetSafeHwnd()) return;
  CRect R;
  GetClientRect(&R);
  const CRect F = ChildRect(this, &m_taskBar->Frame());
  const CRect TL = ChildRect(this, &m_timeLine);
  int x = F.right + 2;
  int y = F.top + 2;
  int w = R.right - x - 5;
  int H = R.bottom - TL.Height() - 35 - y;
  if (m_renderer && m_renderer->GetFitMode() == 2 && m_renderer->IsSceneLoaded() && m_renderer->GetWidth() != 0 &&
      m_renderer->GetHeight() != 0) {
    const float ratio = static_cast<float>(m_renderer->GetWidth()) / static_cast<float>(m_renderer->GetHeight());
    if (w > H * ratio) {
      const int fitted = static_cast<int>(H * ratio);
      x += (w - fitted) / 2;
      w = fitted;
    } else {
      const int fitted = static_cast<int>(w / ratio);
      y += (H - fitted) / 2;
      H = fitted;
    }
  }
  // What the preview leaves uncovered is the window's background again.
  const CRect before = ChildRect(this, &m_preview);
  m_preview.MoveWindow(x, y, w, H, FALSE);
  if (before != CRect(x, y, x + w, y + H)) InvalidateRect(&before, TRUE);
  m_preview.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

void CMattecraftDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
  if (info) {
    info->ptMinTrackSize.x = kMinTrackWidth;
    info->ptMinTrackSize.y = kMinTrackHeight;
  }
  CDialog::OnGetMinMaxInfo(info);
}

BOOL CMattecraftDlg::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillSolidRect(&r, RGB(0x5A, 0x5A, 0x5A));
  return TRUE;
}

HBRUSH CMattecraftDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (wnd)
    if (CMCEdit* edit = dynamic_cast<CMCEdit*>(CWnd::FromHandlePermanent(wnd->GetSafeHwnd())))
      return edit->CtlColor(dc, ctlColor);
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}
