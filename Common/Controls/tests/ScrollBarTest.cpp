// Panel scroll bar: buttons, track presses and thumb drags scroll the sibling content within its range.
#include <SkinControls/CMCScrollBar.h>

#include "RecordingOwner.h"

namespace {

// The panel and the bar are siblings under the owner, and the item stands for the content inside
// the panel. The bar's own height is the page, so with 100 pixels and a range of 300 the largest
// offset is 200.
struct ScrollBarTest : ControlTest {
  void SetUp() override {
    ControlTest::SetUp();
    ASSERT_TRUE(panel.CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_WINDOW)), L"panel",
                               WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 110), &owner, 0));
    ASSERT_TRUE(item.Create(L"item", WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), &panel));
    // 100 high: 20-pixel buttons leave a 60-pixel track.
    ASSERT_TRUE(bar.Create(L"VScrollBar", WS_CHILD | WS_VISIBLE, CRect(120, 10, 140, 110), &owner, 1120));
    Pump();
  }
  // The item is created at the top of the panel, so its top in panel coordinates is the negated
  // offset: scrolled by 30 it lies at -30.
  int ItemTop() {
    CRect r;
    item.GetWindowRect(&r);
    panel.ScreenToClient(&r);
    return r.top;
  }
  // Measured from the top of the bar, so the upper button's 20 pixels are included and an offset
  // of 0 gives 20.
  int ThumbTop() {
    CRect r;
    bar.Thumb().GetWindowRect(&r);
    bar.ScreenToClient(&r);
    return r.top;
  }
  CWnd panel;
  CStatic item;
  CMCScrollBar bar;
};

TEST_F(ScrollBarTest, RangeShowsTheBarSizesTheThumbAndScrollingStaysInRange) {
  bar.SetScrollRange(0, 50);
  EXPECT_FALSE(bar.IsWindowVisible()) << "content shorter than the bar";
  bar.SetScrollRange(0, 300);
  EXPECT_TRUE(bar.IsWindowVisible());
  EXPECT_EQ(60, bar.GetTrackLength());
  CRect thumb;
  bar.Thumb().GetWindowRect(&thumb);
  EXPECT_EQ(22, thumb.Height()) << "100 / 300 of the track, plus 2";

  // The steps build on each other: 0, 30, 200, 160, 0. A positive dy moves the content down and so
  // lowers the offset. From 30, a dy of -500 would give 530, which is cut to 200.
  struct Step {
    int dy, offset, itemTop;
  } steps[] = {
      {5, 0, 0},         // already at the top
      {-30, 30, -30},    {-500, 200, -200},  // stops at content - page
      {40, 160, -160},   {1000, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.dy);
    bar.ScrollBy(s.dy);
    EXPECT_EQ(s.offset, bar.GetOffset());
    EXPECT_EQ(s.itemTop, ItemTop());
    // The upper button's height plus the offset's share of the track, in whole pixels: 30 gives 20
    // + 60 x 30 / 300 = 26.
    EXPECT_EQ(20 + 60 * s.offset / 300, ThumbTop());
  }
}

// Each repeat moves the content 22 pixels. Nine steps reach 198, and the tenth is cut to 200
// because the content may not scroll past its last page.
TEST_F(ScrollBarTest, HoldingTheDownButtonRepeatsUntilTheEnd) {
  bar.SetScrollRange(0, 300);
  Settle();
  Mouse(WM_LBUTTONDOWN, bar.DownButton(), 10, 10);
  EXPECT_EQ(22, bar.GetOffset()) << "one step at once";
  // No button-up has been sent yet, so the button counts as held and the repeats arrive while
  // messages are pumped.
  EXPECT_TRUE(PumpUntil([&] { return bar.GetOffset() == 200; }, 5000)) << "repeats up to content - page";
  Mouse(WM_LBUTTONUP, bar.DownButton(), 10, 10);
  EXPECT_FALSE(bar.DownButton().IsPressed());
  Settle();
  // Pressed and released with no pumping loop between, so just the immediate step counts: 200 - 22
  // = 178.
  Mouse(WM_LBUTTONDOWN, bar.UpButton(), 10, 10);
  Mouse(WM_LBUTTONUP, bar.UpButton(), 10, 10);
  EXPECT_EQ(178, bar.GetOffset());
  EXPECT_EQ(-178, ItemTop());
}

TEST_F(ScrollBarTest, TrackPressesPageAndThumbDragsFollowTheMouse) {
  bar.SetScrollRange(0, 300);
  Settle();
  // Below the thumb (20..42): the content moves by max / track x thumb height = 300 / 60 x 22.
  Mouse(WM_LBUTTONDOWN, bar, 10, 70);
  Mouse(WM_LBUTTONUP, bar, 10, 70);
  EXPECT_EQ(110, bar.GetOffset());
  Settle();
  // The thumb now starts at 20 + 60 x 110 / 300 = 42; dragging it 10 pixels down moves the content by
  // 10 x 300 / 100.
  EXPECT_EQ(42, ThumbTop());
  // The press lies 5 pixels inside the thumb, which starts at 42, so this is a drag and not a page
  // step.
  Mouse(WM_LBUTTONDOWN, bar, 5, 47);
  Mouse(WM_MOUSEMOVE, bar, 5, 57);
  // The new offset is waited for, not read at once, as it may follow the mouse only while messages
  // are pumped. Ten pixels down give 110 + 30 = 140.
  EXPECT_TRUE(PumpUntil([&] { return bar.GetOffset() == 140; }, 3000));
  // Twenty pixels above the press give 110 - 60 = 50.
  Mouse(WM_MOUSEMOVE, bar, 5, 27);  // 20 up from the press
  EXPECT_TRUE(PumpUntil([&] { return bar.GetOffset() == 50; }, 3000));
  Mouse(WM_LBUTTONUP, bar, 5, 27);
  EXPECT_FALSE(bar.Thumb().IsDragging());
  EXPECT_EQ(nullptr, ::GetCapture());
}

// Resizing alone drives this test, since the page follows the bar's height. At 150 high the limit
// is 300 - 150 = 150, just the current offset, so nothing moves. At 320 the whole content of 300
// fits, so the offset must return to 0 and the item with it, or the content would stay shifted
// with no visible bar to bring it back.
TEST_F(ScrollBarTest, GrowingUntilEverythingFitsScrollsBackAndHides) {
  bar.SetScrollRange(0, 300);
  bar.ScrollBy(-150);
  bar.MoveWindow(120, 10, 20, 150);
  EXPECT_EQ(150, bar.GetPage());
  EXPECT_TRUE(bar.IsWindowVisible());
  CRect down;
  bar.DownButton().GetWindowRect(&down);
  bar.ScreenToClient(&down);
  EXPECT_EQ(132, down.top) << "18 high at the bottom";
  bar.MoveWindow(120, 10, 20, 320);
  EXPECT_EQ(0, bar.GetOffset());
  EXPECT_EQ(0, ItemTop());
  EXPECT_FALSE(bar.IsWindowVisible());
}

// A range of 0 to 0 would put a zero into the divisions by the content length, and a track length
// of zero or less into those by the track. Scrolling, resizing and pressing are therefore run in
// that state, with the offset required not to go negative.
TEST_F(ScrollBarTest, EqualBoundsAndABarShorterThanItsButtonsAreHarmless) {
  bar.SetScrollRange(0, 0);
  EXPECT_FALSE(bar.IsWindowVisible());
  bar.ScrollBy(-10);
  EXPECT_EQ(0, bar.GetOffset());
  CMCScrollBar little;
  ASSERT_TRUE(little.Create(L"VScrollBar", WS_CHILD | WS_VISIBLE, CRect(150, 10, 170, 40), &owner, 1121));
  little.SetScrollRange(0, 300);  // 30 high: no room for a track
  EXPECT_LE(little.GetTrackLength(), 0);
  little.ScrollBy(-22);
  little.MoveWindow(150, 10, 20, 35);
  Settle();
  Mouse(WM_LBUTTONDOWN, little, 10, 15);
  Mouse(WM_LBUTTONUP, little, 10, 15);
  EXPECT_GE(little.GetOffset(), 0);
}

// At y 70 the samples miss the thumb, which covers 20 to 42, and the lower button, which starts at
// 80. They cross the frame, the track and the inner edge.
TEST_F(ScrollBarTest, PaintsTrackButtonsAndThumb) {
  bar.SetScrollRange(0, 300);
  EXPECT_EQ(0x000000u, PixelAt(bar, 0, 70)) << "black frame";
  EXPECT_EQ(0x787878u, PixelAt(bar, 10, 70)) << "track";
  EXPECT_EQ(0xB2B2B2u, PixelAt(bar, 18, 70)) << "light inner edge at the right";
  EXPECT_EQ(0x696969u, PixelAt(bar.UpButton(), 3, 4)) << "button face";
  EXPECT_EQ(0x000000u, PixelAt(bar.UpButton(), 10, 10)) << "its arrow";
  EXPECT_EQ(0xB2B2B2u, PixelAt(bar.Thumb(), 1, 5));
}

}  // namespace
