/*
 * Drives a vertical scroll bar control with mouse input and compares the codes its parent hears
 * with the position the control keeps. The host logs notifications and Scrolls drains that log, so
 * a comparison covers just the input since the last drain.
 */
#include <gtest/gtest.h>

#include "ControlHost.h"

namespace {
std::vector<std::pair<UINT, int>> Scrolls(ControlHost& host) {
  std::vector<std::pair<UINT, int>> out;
  for (const Notification& n : host.Take())
    if (n.msg == WM_VSCROLL) out.push_back({n.code, n.id});
  return out;
}
}  // namespace

TEST(ScrollBarTest, PressesAskTheParentAndOnlyTheParentMovesThePosition) {
  ControlHost host;
  HWND bar = host.Add(WC_SCROLLBAR, L"", SBS_VERT, 8, RECT{10, 10, 27, 170});
  SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 200, 0};
  // The highest position is maximum minus page plus one, 99 - 10 + 1 = 90, so the requested 200 is
  // cut to 90.
  EXPECT_EQ(90, SetScrollInfo(bar, SB_CTL, &info, TRUE)) << "the last page ends at the maximum";
  // The reply is the previous position, 90; the new one is 0.
  EXPECT_EQ(90, SetScrollPos(bar, SB_CTL, 0, TRUE));
  host.Take();

  struct Case {
    const char* name;
    int y;
    UINT code;
  };
  const std::vector<Case> cases = {
      {"up arrow", 3, SB_LINEUP}, {"down arrow", 157, SB_LINEDOWN}, {"track below the thumb", 120, SB_PAGEDOWN}};
  for (const Case& c : cases) {
    host.Click(bar, 8, c.y);
    host.Settle();
    EXPECT_EQ((std::vector<std::pair<UINT, int>>{{c.code, 0}, {SB_ENDSCROLL, 0}}), Scrolls(host)) << c.name;
    EXPECT_EQ(0, GetScrollPos(bar, SB_CTL)) << c.name;
  }

  // Dragging the thumb reports track positions; the position is the parent's to set.
  const int grab = 17 + 2;  // just inside the thumb, below the up arrow
  InjectMouse(WM_LBUTTONDOWN, ControlHost::At(bar, 8, grab));
  // With 17-pixel arrows the track is 160 - 34 = 126 pixels long, so 63 pixels is half of it,
  // enough to pass 40.
  InjectMouse(WM_MOUSEMOVE, ControlHost::At(bar, 8, grab + 63));
  ControlHost::Pump();
  SCROLLINFO track{sizeof(track), SIF_TRACKPOS | SIF_POS};
  // Read while the button is still down; the value is compared below with the final
  // SB_THUMBPOSITION.
  GetScrollInfo(bar, SB_CTL, &track);
  EXPECT_GT(track.nTrackPos, 40);
  EXPECT_EQ(0, track.nPos);
  InjectMouse(WM_LBUTTONUP, ControlHost::At(bar, 8, grab + 63));
  ControlHost::Pump();
  auto seen = Scrolls(host);
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(static_cast<UINT>(SB_THUMBTRACK), seen[0].first);
  EXPECT_EQ((std::pair<UINT, int>{SB_THUMBPOSITION, track.nTrackPos}), seen[1]);
  EXPECT_EQ(static_cast<UINT>(SB_ENDSCROLL), seen[2].first);

  // Window scroll bars are not this control's.
  EXPECT_FALSE(GetScrollInfo(host.hwnd, SB_VERT, &track));
}
