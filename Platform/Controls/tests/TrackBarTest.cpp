/*
 * Exercises a horizontal track bar through injected mouse and keyboard input, then through its
 * custom-draw notifications. In the first test the control moves its own position and tells the
 * parent by WM_HSCROLL, so both are checked after each action, and positions carry over from one
 * action to the next. In the second the host's callback records the paint stages and draws the
 * thumb itself.
 */
#include <gtest/gtest.h>

#include "ControlHost.h"

namespace {
LRESULT Send(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(h, msg, w, l); }

// Scroll codes with positions (-1: not given) heard by the host.
std::vector<std::pair<UINT, int>> Scrolls(ControlHost& host) {
  std::vector<std::pair<UINT, int>> out;
  for (const Notification& n : host.Take())
    if (n.msg == WM_HSCROLL)
      out.push_back({n.code, (n.code == TB_THUMBTRACK || n.code == TB_THUMBPOSITION) ? n.id : -1});
  return out;
}

// Goes to whichever window has the keyboard focus, and pumps so that the results are in before the
// caller checks them. The release is what produces TB_ENDTRACK.
void Key(UINT vk) {
  InjectKey(vk, true);
  InjectKey(vk, false);
  ControlHost::Pump();
}
}  // namespace

TEST(TrackBarTest, DraggingTheThumbAndPagingAndKeysScrollTheParent) {
  ControlHost host;
  HWND bar = host.Add(TRACKBAR_CLASS, L"", TBS_AUTOTICKS, 3, RECT{10, 10, 230, 40});
  Send(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  Send(bar, TBM_SETPAGESIZE, 0, 3);
  host.Take();
  RECT thumb, channel;
  Send(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  Send(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  const int y = (thumb.top + thumb.bottom) / 2;
  // Pixels per position: the thumb can travel the channel width less its own width over 10
  // positions. The division rounds down, so four steps fall short by less than four pixels.
  const int step = (channel.right - channel.left - (thumb.right - thumb.left)) / 10;

  // Drag the thumb four steps right, then release.
  InjectMouse(WM_LBUTTONDOWN, ControlHost::At(bar, thumb.left + 2, y));
  ControlHost::Pump();
  EXPECT_EQ(bar, GetCapture());
  // Keeps the 2-pixel grab offset of the press, so the thumb is moved by exactly four steps.
  InjectMouse(WM_MOUSEMOVE, ControlHost::At(bar, thumb.left + 2 + 4 * step, y));
  ControlHost::Pump();
  InjectMouse(WM_LBUTTONUP, ControlHost::At(bar, thumb.left + 2 + 4 * step, y));
  ControlHost::Pump();
  EXPECT_EQ(4, Send(bar, TBM_GETPOS));
  EXPECT_EQ((std::vector<std::pair<UINT, int>>{{TB_THUMBTRACK, 4}, {TB_THUMBPOSITION, 4}, {TB_ENDTRACK, -1}}),
            Scrolls(host));
  EXPECT_EQ(nullptr, GetCapture());
  host.Settle();

  // A press right of the thumb pages.
  host.Click(bar, channel.right - 2, y);
  // The drag left 4, and one page adds 3.
  EXPECT_EQ(7, Send(bar, TBM_GETPOS));
  EXPECT_EQ((std::vector<std::pair<UINT, int>>{{TB_PAGEDOWN, -1}, {TB_ENDTRACK, -1}}), Scrolls(host));

  Key(VK_LEFT);
  Key(VK_END);
  // Left goes from 7 to 6, then End jumps to the maximum of 10.
  EXPECT_EQ(10, Send(bar, TBM_GETPOS));
  EXPECT_EQ((std::vector<std::pair<UINT, int>>{{TB_LINEUP, -1}, {TB_ENDTRACK, -1}, {TB_BOTTOM, -1}, {TB_ENDTRACK, -1}}),
            Scrolls(host));

  // Set by the program: stays in range, no notification.
  Send(bar, TBM_SETPOS, TRUE, 50);
  EXPECT_EQ(10, Send(bar, TBM_GETPOS));
  EXPECT_TRUE(Scrolls(host).empty());
}

TEST(TrackBarTest, CustomDrawStagesLetTheParentReplaceParts) {
  ControlHost host;
  std::vector<std::pair<DWORD, DWORD_PTR>> stages;
  host.notify = [&](const NMHDR& h) -> LRESULT {
    if (h.code != NM_CUSTOMDRAW) return 0;
    // NMCUSTOMDRAW begins with an NMHDR, so the cast holds once the code is known to be
    // NM_CUSTOMDRAW.
    const auto& cd = reinterpret_cast<const NMCUSTOMDRAW&>(h);
    stages.push_back({cd.dwDrawStage, cd.dwItemSpec});
    // These flags ask for the item stages and the closing CDDS_POSTPAINT, which the control does
    // not send unasked.
    if (cd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    if (cd.dwDrawStage == CDDS_ITEMPREPAINT && cd.dwItemSpec == TBCD_THUMB) {
      FillRect(cd.hdc, &cd.rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));  // a skinned thumb
      // Suppresses the built-in thumb. No post-paint is requested here, so the expected list has
      // no CDDS_ITEMPOSTPAINT for the thumb.
      return CDRF_SKIPDEFAULT;
    }
    if (cd.dwDrawStage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYPOSTPAINT;
    return CDRF_DODEFAULT;
  };
  HWND bar = host.Add(TRACKBAR_CLASS, L"", 0, 3, RECT{10, 10, 230, 40});
  RECT thumb;
  Send(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  // The thumb rectangle is relative to the control, which sits at 10, 10 in the host.
  EXPECT_EQ(0u, host.Pixel(10 + thumb.left + 1, 10 + thumb.top + 1)) << "the parent's thumb, no raised edge";
  const std::vector<std::pair<DWORD, DWORD_PTR>> expected{
      {CDDS_PREPAINT, 0},
      {CDDS_ITEMPREPAINT, TBCD_TICS},
      {CDDS_ITEMPOSTPAINT, TBCD_TICS},
      {CDDS_ITEMPREPAINT, TBCD_CHANNEL},
      {CDDS_ITEMPOSTPAINT, TBCD_CHANNEL},
      {CDDS_ITEMPREPAINT, TBCD_THUMB},
      {CDDS_POSTPAINT, 0},
  };
  // More than one paint may have been recorded, so just the last seven stages, one full cycle, are
  // compared. With fewer than seven the subtraction below would run before the start of the
  // vector.
  ASSERT_GE(stages.size(), expected.size());
  const std::vector<std::pair<DWORD, DWORD_PTR>> last(stages.end() - expected.size(), stages.end());
  EXPECT_EQ(expected, last);
}
