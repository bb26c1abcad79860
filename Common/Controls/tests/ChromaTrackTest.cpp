// Chroma track: code and drags report 1284 with the right high word and clamping; the progress bar's
// stretch follows its range.
#include <SkinControls/CChromaTrack.h>
#include <SkinControls/CMCProgress.h>
#include <SkinControls/CMCSlider.h>
#include <SkinControls/CMCSpin.h>

#include "RecordingOwner.h"

namespace {

// Checks how the chroma track turns positions into messages, label text and thumb places, and how
// the progress bar, slider and spin control paint. A change made by code reports 1284 with 1 in
// the high word of LPARAM, a drag reports it with 0 there, and the low word carries the position
// in both cases. The fixture supplies the track and its label, and the tests empty the owner's
// list between steps so that each message belongs to one action. The width calculation of the
// progress bar is tested without a window.
struct ChromaTrackTest : ControlTest {
  void SetUp() override {
    ControlTest::SetUp();
    // 210 x 20 with a border: thumb 16 x 16 inset by 2, 190 pixels of travel.
    ASSERT_TRUE(track.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 220, 30), &owner, 1100));
    label.Create(L"", WS_CHILD | WS_VISIBLE, CRect(230, 10, 280, 30), &owner);
    track.SetLabel(&label);
    Pump();
  }
  // The address that the track sends as WPARAM, in the signed form in which the recorder keeps it.
  long long Me() { return static_cast<long long>(reinterpret_cast<INT_PTR>(&track)); }
  CString LabelText() {
    CString text;
    label.GetWindowText(text);
    return text;
  }
  CChromaTrack track;
  CStatic label;
};

TEST_F(ChromaTrackTest, CodeChangesNotifyOnlyRealChanges) {
  EXPECT_EQ(nullptr, track.m_hOwner);
  EXPECT_FALSE(track.GetStyle() & WS_BORDER) << "the border became an inset";
  CRect thumb;
  track.GetThumb()->GetWindowRect(&thumb);
  track.ScreenToClient(&thumb);
  EXPECT_EQ(CRect(2, 2, 18, 18), thumb);

  // The steps build on each other: each starts from the position and range that the one before it
  // left. A position outside the range is refused and not clamped, so 101 leaves 40 in place,
  // whereas a new range of 50..80 does pull 40 up to 50 and reports it.
  struct Step {
    const char* what;
    bool range;  // SetRange(min, max), else SetPos(pos)
    int min, max, pos;
    Heards expected;
    int posAfter;
  } steps[] = {
      {"move to 40", false, 0, 0, 40, {{1284, 0, MAKELPARAM(40, 1)}}, 40},
      {"same position", false, 0, 0, 40, {}, 40},
      {"above the range", false, 0, 0, 101, {}, 40},
      {"below the range", false, 0, 0, -1, {}, 40},
      {"equal bounds", true, 5, 5, 0, {}, 40},
      {"inverted bounds", true, 9, 3, 0, {}, 40},
      {"range leaving the position", true, 50, 80, 0, {{1284, 0, MAKELPARAM(50, 1)}}, 50},
      {"range keeping it", true, 0, 200, 0, {}, 50},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.range) track.SetRange(s.min, s.max);
    else track.SetPos(s.pos);
    // Taken once per step, so a message from an earlier step cannot satisfy a later one.
    Heards heard = owner.Take();
    for (Heard& h : heard) {
      EXPECT_EQ(Me(), h.w);
      // The sender has been checked by now; clearing it lets the message compare equal to the
      // table's rows, which hold 0 there.
      h.w = 0;
    }
    EXPECT_EQ(s.expected, heard);
    EXPECT_EQ(s.posAfter, track.GetPos());
  }
  EXPECT_STREQ(L"50", LabelText().GetString());
  EXPECT_EQ(owner.m_hWnd, track.m_hOwner) << "the parent became the owner";
  // Position 50 of 0..200: a quarter of the travel.
  track.GetThumb()->GetWindowRect(&thumb);
  track.ScreenToClient(&thumb);
  // 190 x 50 / 200 is 47.5, cut to 47, so the thumb's left edge stands at 49 with the inset of 2.
  EXPECT_EQ(2 + 190 / 4, thumb.left);
}

TEST_F(ChromaTrackTest, DragReportsEveryPointClampedToTheEnds) {
  // The thumb's left edge jumps to the mouse, so d is x less the inset of 2 and the position is
  // 100 x d / 190: x = 97 gives 95 and position 50, x = 59 gives 57 and position 30. The left edge
  // itself stays within 2..192.
  struct Point {
    UINT msg;
    int x;
    int pos;  // -1: nothing sent
    int thumbLeft;
  } points[] = {
      {WM_LBUTTONDOWN, 97, 50, 97},   // d = 95 of 190
      {WM_MOUSEMOVE, 59, 30, 59},     // d = 57
      {WM_MOUSEMOVE, -40, 0, 2},      // past the left end
      {WM_MOUSEMOVE, 400, 100, 192},  // past the right end
      {WM_MOUSEMOVE, 401, 100, 192},  // unchanged position is still reported
      {WM_LBUTTONUP, 401, -1, 192},
      {WM_MOUSEMOVE, 100, -1, 192},   // no drag any more
  };
  Settle();
  for (const Point& p : points) {
    SCOPED_TRACE(p.x);
    // Points such as -40 and 400 lie outside the track; they still reach it during the drag
    // because it has captured the mouse.
    Mouse(p.msg, track, p.x, 10);
    Heards heard = owner.Take();
    if (p.pos < 0) {
      EXPECT_TRUE(heard.empty());
    } else {
      EXPECT_EQ((Heards{{1284, Me(), MAKELPARAM(p.pos, 0)}}), heard);
    }
    CRect thumb;
    track.GetThumb()->GetWindowRect(&thumb);
    track.ScreenToClient(&thumb);
    EXPECT_EQ(p.thumbLeft, thumb.left);
  }
  EXPECT_STREQ(L"100", LabelText().GetString());
  // The release must give up the capture, or later mouse input would go on reaching the track.
  EXPECT_EQ(nullptr, ::GetCapture());
}

TEST_F(ChromaTrackTest, PressOnTheThumbStartsTheDragAndPaintsFrameAndThumb) {
  track.SetPos(0);
  // Drops whatever SetPos may have reported, so that the list below holds the message of the press
  // alone.
  owner.Take();
  Settle();
  Mouse(WM_LBUTTONDOWN, *track.GetThumb(), 8, 8);  // the thumb at 2: track x 10
  Mouse(WM_LBUTTONUP, track, 10, 10);
  EXPECT_EQ((Heards{{1284, Me(), MAKELPARAM(4, 0)}}), owner.Take());  // 100 x 8 / 190
  EXPECT_EQ(0x0A0A0Au, PixelAt(track, 0, 10)) << "dark top-left edge";
  EXPECT_EQ(0xC8C8C8u, PixelAt(track, 209, 10)) << "light bottom-right edge";
  // Well clear of the thumb, which now covers 10 to 25, so this is the track's own face.
  EXPECT_EQ(0x5A5A5Au, PixelAt(track, 150, 10));
  CWnd& thumb = *track.GetThumb();
  // The thumb is 16 pixels wide: column 0 is its light outer edge, column 15 the dark one, column
  // 1 the inner frame, and (8, 8) lies on its face.
  EXPECT_EQ(0x828282u, PixelAt(thumb, 0, 5));
  EXPECT_EQ(0x262626u, PixelAt(thumb, 15, 5));
  EXPECT_EQ(0x979797u, PixelAt(thumb, 1, 5));
  EXPECT_EQ(0x515151u, PixelAt(thumb, 8, 8));
}

TEST(ProgressTest, FilledWidthFollowsTheRangeWithoutDividingByZero) {
  struct Case {
    int pos, lower, upper, width, expected;
  } cases[] = {
      {50, 0, 100, 200, 100},  {75, 50, 100, 200, 100},  // the lower bound counts
      {50, 50, 100, 200, 0},   {100, 50, 100, 200, 200},
      {7, 7, 7, 200, 0},                                   // equal bounds
      {10, 50, 100, 200, 0},   {150, 50, 100, 200, 200},   // outside the range
      {5, 10, 0, 200, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, CMCProgress::FilledWidth(c.pos, c.lower, c.upper, c.width))
        << c.pos << " in " << c.lower << ".." << c.upper;
}

TEST_F(ChromaTrackTest, ProgressPaintsItsBlueStretch) {
  CMCProgress progress;
  ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, CRect(10, 60, 210, 80), &owner, 1101));
  // At 75 half of the range is done, so 100 of the 200 pixels are blue; the readings at 98 and 102
  // stand on either side of that edge.
  progress.SetRange32(50, 100);
  progress.SetPos(75);
  progress.Invalidate();
  EXPECT_EQ(0x0000FFu, PixelAt(progress, 5, 10));
  EXPECT_EQ(0x0000FFu, PixelAt(progress, 98, 10));
  EXPECT_NE(0x0000FFu, PixelAt(progress, 102, 10));
  progress.SetRange32(60, 60);
  progress.Invalidate();
  // The colour is not looked at: the paint with equal bounds just has to run to its end.
  EXPECT_NO_FATAL_FAILURE(PixelAt(progress, 5, 10));
}

}  // namespace

namespace {

TEST_F(ControlTest, SliderAndSpinPaintInTheLibraryColours) {
  CMCSlider slider;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_NOTICKS, CRect(10, 100, 210, 130), &owner, 1110));
  slider.SetRange(0, 100);
  slider.SetPos(50);
  CRect client;
  slider.GetClientRect(&client);
  EXPECT_EQ(0x5A5A5Au, PixelAt(slider, 2, 2)) << "background";
  // The thumb: a black outline and a gradient from the thumb colour downwards.
  RECT thumb{};
  slider.SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  const int cx = (thumb.left + thumb.right) / 2;
  // ShownPixel does not repaint; it relies on the PixelAt above having just painted the slider.
  EXPECT_EQ(0x000000u, ShownPixel(slider, cx, thumb.top));
  // Two rows below the top and three above the bottom keep both readings inside the black outline.
  const unsigned upper = ShownPixel(slider, cx, thumb.top + 2);
  const unsigned lower = ShownPixel(slider, cx, thumb.bottom - 3);
  EXPECT_GE(upper & 0xFF, 0x78u);
  EXPECT_GT(lower & 0xFF, upper & 0xFF) << "lighter towards the bottom";
  slider.SetColors(RGB(0x20, 0x20, 0x20), RGB(0x78, 0x78, 0x78), RGB(0x96, 0x96, 0x96), RGB(255, 255, 255));
  EXPECT_EQ(0x202020u, PixelAt(slider, 2, 2));

  CMCSpin spin;
  ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE, CRect(220, 100, 236, 130), &owner, 1111));
  EXPECT_EQ(0x000000u, PixelAt(spin, 0, 10)) << "black frame";
  EXPECT_EQ(0xB2B2B2u, PixelAt(spin, 1, 10)) << "light inner frame";
  EXPECT_EQ(0x5A5A5Au, PixelAt(spin, 3, 3));
  // The control is 16 x 30, so x = 8 is its middle, with one arrow in the upper half and one in
  // the lower.
  EXPECT_EQ(0x000000u, PixelAt(spin, 8, 8)) << "up arrow";
  EXPECT_EQ(0x000000u, PixelAt(spin, 8, 22)) << "down arrow";
}

}  // namespace
