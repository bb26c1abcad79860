/*
 * Checks static and progress controls by sampling pixels from their host and by reading replies
 * and notifications. The static tests give the host a brush or a drawing callback and look at the
 * painted result. The progress test sends a sequence of messages to one bar, so each step starts
 * from the range, position and step size left by the ones before it.
 */
#include <gtest/gtest.h>

#include "ControlHost.h"

TEST(StaticTest, TextIsDrawnOnTheParentsBrushAndClicksNeedSsNotify) {
  ControlHost host;
  host.staticBrush = CreateSolidBrush(RGB(0, 128, 0));
  HWND label = host.Add(WC_STATIC, L"Label text", SS_LEFT, 5, RECT{10, 10, 150, 30});
  HWND notify = host.Add(WC_STATIC, L"Link", SS_LEFT | SS_NOTIFY, 6, RECT{10, 40, 150, 60});
  // This point is near the label's bottom right corner, clear of the short text, so it shows just
  // the brush.
  EXPECT_EQ(0x008000u, host.Pixel(148, 28)) << "background from WM_CTLCOLORSTATIC";
  int dark = 0;
  for (int x = 10; x < 70; ++x)
    for (int y = 10; y < 28; ++y) dark += Dark(host.Pixel(x, y)) ? 1 : 0;
  EXPECT_GT(dark, 10) << "text";

  host.Take();
  host.Click(label);
  host.Settle();
  host.Click(notify);
  auto seen = host.Take();
  ASSERT_EQ(1u, seen.size()) << "a plain static is transparent to the mouse";
  EXPECT_EQ(6, seen[0].id);
  EXPECT_EQ(static_cast<UINT>(STN_CLICKED), seen[0].code);
  DeleteObject(host.staticBrush);
  host.staticBrush = nullptr;
}

TEST(StaticTest, RectanglesEtchedLinesAndOwnerDraw) {
  ControlHost host;
  host.Add(WC_STATIC, L"", SS_BLACKRECT, 1, RECT{10, 10, 30, 30});
  host.Add(WC_STATIC, L"", SS_ETCHEDHORZ, 2, RECT{40, 10, 90, 12});
  // Set before the owner-drawn control is added, so its first paint already finds the callback.
  host.draw = [](const DRAWITEMSTRUCT& item) {
    EXPECT_EQ(static_cast<UINT>(ODT_STATIC), item.CtlType);
    FillRect(item.hDC, &item.rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  };
  host.Add(WC_STATIC, L"", SS_OWNERDRAW, 3, RECT{100, 10, 120, 30});
  EXPECT_EQ(Rgb(GetSysColor(COLOR_3DDKSHADOW)), host.Pixel(20, 20));
  // The etched line is two pixels high: row 10 is the shadow, row 11 the highlight.
  EXPECT_EQ(Rgb(GetSysColor(COLOR_BTNSHADOW)), host.Pixel(60, 10));
  EXPECT_EQ(Rgb(GetSysColor(COLOR_BTNHIGHLIGHT)), host.Pixel(60, 11));
  EXPECT_EQ(0xFFFFFFu, host.Pixel(110, 20));
}

TEST(ProgressTest, PositionStaysInRangeAndStepsWrap) {
  ControlHost host;
  HWND bar = host.Add(PROGRESS_CLASS, L"", PBS_SMOOTH, 1, RECT{10, 10, 112, 30});
  struct Step {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    int pos;
  };
  // The replies are the old values. Positions are clamped: 200 - 250 gives 0, and the final range
  // of 0 to 50 pulls 100 down to 50. The second PBM_STEPIT reaches 150 + 150 = 300, which wraps by
  // 200 to 100.
  const std::vector<Step> steps = {
      {PBM_SETRANGE32, 0, 200, MAKELRESULT(0, 100), 0},
      {PBM_SETPOS, 50, 0, 0, 50},
      {PBM_SETPOS, 500, 0, 50, 200},
      {PBM_DELTAPOS, static_cast<WPARAM>(-250), 0, 200, 0},
      {PBM_SETSTEP, 150, 0, 10, 0},
      {PBM_STEPIT, 0, 0, 0, 150},
      {PBM_STEPIT, 0, 0, 150, 100},  // past the end wraps to the start
      {PBM_SETRANGE, 0, MAKELPARAM(0, 50), MAKELRESULT(0, 200), 50},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.result, SendMessageW(bar, s.msg, s.wParam, s.lParam)) << std::hex << s.msg;
    EXPECT_EQ(s.pos, SendMessageW(bar, PBM_GETPOS, 0, 0)) << std::hex << s.msg;
  }
  PBRANGE range{};
  EXPECT_EQ(50, SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)));
  EXPECT_EQ(0, range.iLow);

  // Half way: the bar's colour fills the left half of the inside only.
  SendMessageW(bar, PBM_SETPOS, 25, 0);
  // Position 25 of 50 puts the edge near x = 61, between the samples at 30 and 90.
  SendMessageW(bar, PBM_SETBARCOLOR, 0, RGB(255, 0, 0));
  EXPECT_EQ(0xFF0000u, host.Pixel(30, 20));
  EXPECT_EQ(Rgb(GetSysColor(COLOR_BTNFACE)), host.Pixel(90, 20));
}
