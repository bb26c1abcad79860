/*
 * Swaps a template's trackbar for a chroma track, copying its place and style before destroying
 * it.
 */
#include "PaneTracks.h"

namespace PaneTracks {

bool Replace(CWnd* pane, CChromaTrack& track, UINT id, int min, int max, int pos, UINT labelId) {
  CWnd* old = pane->GetDlgItem(id);
  if (!old) return false;
  CRect rect;
  old->GetWindowRect(&rect);
  // GetWindowRect gives screen coordinates, but a child is created in its parent's client
  // coordinates.
  pane->ScreenToClient(&rect);
  const DWORD style = old->GetStyle();
  old->DestroyWindow();
  track.Create((style & ~WS_VISIBLE) | WS_CHILD | WS_VISIBLE | WS_BORDER, rect, pane, id);
  if (!(style & WS_VISIBLE)) track.ShowWindow(SW_HIDE);
  track.SetRange(min, max);
  track.SetPos(pos);
  track.SetLabel(pane->GetDlgItem(labelId));
  return true;
}

}  // namespace PaneTracks
