// Time line: code positions, drags and typed positions report 1254; texts per unit; marks; painting.
#include <SkinControls/CTimeLine.h>

#include "RecordingOwner.h"

namespace {

// One second in units of 100 nanoseconds, the unit of the positions, lengths and frame duration
// here.
constexpr long long kSec = 10000000;

// The track is the control's width less that of the thumb. With 400 pixels and a length of 10
// seconds, each second takes 40 pixels, which the drag values rely on.
struct TimeLineTest : ControlTest {
  void SetUp() override {
    ControlTest::SetUp();
    // 413 wide: the thumb is 13 wide, so the track is 400 pixels.
    ASSERT_TRUE(line.Create(WS_CHILD | WS_VISIBLE, CRect(10, 150, 423, 190), &owner, 107));
    ASSERT_TRUE(lengthText.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 200, 80, 220), &owner));
    ASSERT_TRUE(positionEdit.Create(WS_CHILD | WS_VISIBLE, CRect(100, 200, 180, 220), &owner, 1154));
    line.m_pLengthWnd = &lengthText;
    line.SetPositionEdit(&positionEdit);
    Pump();
    owner.Take();
  }
  CString Text(CWnd& w) {
    CString text;
    w.GetWindowText(text);
    return text;
  }
  // With this flag the range is the length, so pixels convert to positions over the whole media.
  // The messages this causes are dropped.
  void Load(long long length) {
    line.SetFlags(CTimeLine::kRangeFollowsLength);
    line.SetLength(length);
    Pump();
    owner.Take();
  }
  // Types into the position field and ends the input with Enter.
  void TypePosition(const char* text) {
    positionEdit.Edit().SetFocus();
    // Selects the whole text, so that typing replaces the shown position and does not add to it.
    positionEdit.Edit().SetSel(0, -1);
    Type(text);
    Press(VK_RETURN);
  }
  CTimeLine line;
  CStatic lengthText;
  CTimeLineEdit positionEdit;
};

// Until a length is set there is no position to show or edit: both texts are empty, the field is
// disabled and the thumb hidden. Setting a length reverses all of this.
TEST_F(TimeLineTest, EmptyMediaDisablesThePositionFieldAndHidesTheThumb) {
  EXPECT_FALSE(positionEdit.IsWindowEnabled());
  EXPECT_TRUE(Text(lengthText).IsEmpty());
  EXPECT_TRUE(Text(positionEdit).IsEmpty());
  EXPECT_FALSE(line.GetThumb()->IsWindowVisible());
  Load(10 * kSec);
  EXPECT_TRUE(positionEdit.IsWindowEnabled());
  EXPECT_STREQ(L"10.0", Text(lengthText).GetString());
  EXPECT_STREQ(L"0.0", Text(positionEdit).GetString());
  EXPECT_TRUE(line.GetThumb()->IsWindowVisible());
  EXPECT_EQ(10 * kSec, line.GetRange());
}

// The last value of 1254 tells who moved the position: 1 for code, 0 for the user. A negative
// position becomes 0 and still succeeds, while one past the end is reported as the length but
// returns FALSE.
TEST_F(TimeLineTest, CodePositionsAreClampedAndReported) {
  Load(10 * kSec);
  struct Step {
    long long pos;
    BOOL byCode;
    BOOL result;
    Heards expected;
    const wchar_t* text;
  } steps[] = {
      {-5, TRUE, TRUE, {{1254, 0, 1}}, L"0.0"},
      {5 * kSec, TRUE, TRUE, {{1254, 5 * kSec, 1}}, L"5.0"},
      {25 * kSec, TRUE, FALSE, {{1254, 10 * kSec, 1}}, L"10.0"},  // beyond the length: the length
      {3 * kSec, FALSE, TRUE, {{1254, 3 * kSec, 0}}, L"3.0"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.pos);
    EXPECT_EQ(s.result, line.SetPosition(s.pos, s.byCode));
    EXPECT_EQ(s.expected, owner.Take());
    EXPECT_STREQ(s.text, Text(positionEdit).GetString());
  }
  // Shortening the media moves the position back to its end.
  line.SetLength(2 * kSec);
  EXPECT_EQ((Heards{{1254, 2 * kSec, 1}}), owner.Take());
  EXPECT_EQ(2 * kSec, line.GetRange());
}

TEST_F(TimeLineTest, DragSeeksClampsAndIgnoresCodeMeanwhile) {
  Load(10 * kSec);
  // Starts away from the first drag point, so the press itself changes the position and must be
  // reported.
  line.SetPos(2 * kSec);
  owner.Take();
  Settle();
  // The points form one continuous drag. At x 100 the position is 10 s x 100 / 400 = 2.5 s. A
  // point that leaves the position as it was sends nothing.
  struct Point {
    UINT msg;
    int x;
    Heards expected;
    int thumbLeft;
  } points[] = {
      {WM_LBUTTONDOWN, 100, {{1254, 25 * kSec / 10, 0}}, 100},
      {WM_MOUSEMOVE, 100, {}, 100},                        // unchanged: nothing
      {WM_MOUSEMOVE, 500, {{1254, 10 * kSec, 0}}, 400},    // past the end: the length, thumb at its x
      {WM_MOUSEMOVE, 600, {}, 400},
      {WM_MOUSEMOVE, -20, {{1254, 0, 0}}, 0},              // left of the track: 0
  };
  for (const Point& p : points) {
    SCOPED_TRACE(p.x);
    Mouse(p.msg, line, p.x, 20);
    EXPECT_EQ(p.expected, owner.Take());
    CRect thumb;
    line.GetThumb()->GetWindowRect(&thumb);
    line.ScreenToClient(&thumb);
    EXPECT_EQ(p.thumbLeft, thumb.left);
  }
  EXPECT_TRUE(line.IsBusy());
  // The call returns TRUE although the position stays at 0, so the result does not tell the caller
  // that the move was ignored.
  EXPECT_TRUE(line.SetPosition(7 * kSec, TRUE)) << "code is ignored during a drag";
  EXPECT_TRUE(owner.Take().empty());
  EXPECT_EQ(0, line.GetPos());
  Mouse(WM_LBUTTONUP, line, -20, 20);
  EXPECT_FALSE(line.IsBusy());
  EXPECT_EQ(nullptr, ::GetCapture());
  // A press on the thumb seeks to its place on the ruler.
  Settle();
  // The coordinates are the thumb's own. With its left edge at 0 the pointer is at x 2 on the
  // ruler, and 10 s x 2 / 400 gives 0.05 s.
  Mouse(WM_LBUTTONDOWN, *line.GetThumb(), 2, 8);
  Mouse(WM_LBUTTONUP, line, 2, 20);
  // A single message covers both releases and the press, so letting go at an unchanged position
  // reports nothing.
  EXPECT_EQ((Heards{{1254, 2 * kSec / 40, 0}}), owner.Take());
}

// Typed input is cut to whole seconds, so 2.7 seeks to 2. Unlike SetPosition, which clamps, the
// field refuses values outside the media: nothing is sent and the old text returns.
TEST_F(TimeLineTest, TypedPositionsSeekInWholeUnits) {
  Load(10 * kSec);
  struct Typed {
    const char* text;
    Heards expected;
    const wchar_t* shown;
  } typed[] = {
      {"2.7", {{1254, 2 * kSec, 0}}, L"2.0"},
      {"0", {{1254, 0, 0}}, L"0.0"},  // 0 is a position too
      {"-3", {}, L"0.0"},             // refused: the field shows the position again
      {"11", {}, L"0.0"},             // beyond the length
      {"10", {{1254, 10 * kSec, 0}}, L"10.0"},
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.text);
    TypePosition(t.text);
    EXPECT_EQ(t.expected, owner.Take());
    EXPECT_STREQ(t.shown, Text(positionEdit).GetString());
  }
  // Frames: 25 per second.
  line.m_llFrameDuration = 400000;
  // The frame duration is a plain member, so it is set before the flags whose change brings the
  // new texts. At 400000 units a frame lasts 40 ms: 10 seconds show as 250, and typing 50 seeks to
  // 2 seconds.
  line.SetFlags(CTimeLine::kRangeFollowsLength | CTimeLine::kShowFrames);
  EXPECT_STREQ(L"250", Text(lengthText).GetString());
  TypePosition("50");
  EXPECT_EQ((Heards{{1254, 2 * kSec, 0}}), owner.Take());
  EXPECT_STREQ(L"50", Text(positionEdit).GetString());
}

// Near 100 a single-precision number has steps of about 0.0000076, so a difference of 0.0000001 is
// lost and the second mark counts as a duplicate. A whole second is far larger and stays distinct.
TEST_F(TimeLineTest, MarksMatchAsSinglePrecisionSeconds) {
  Load(200 * kSec);
  line.AddMarker(100 * kSec);
  line.AddMarker(100 * kSec + 1);  // 100.0000001 s is 100 s in single precision
  EXPECT_EQ(1, line.m_markers.GetCount());
  EXPECT_NE(nullptr, line.FindMarker(100 * kSec + 1));
  EXPECT_EQ(nullptr, line.FindMarker(101 * kSec));
  line.AddMarker(200 * kSec);  // at the length: kept, not drawn
  EXPECT_EQ(2, line.m_markers.GetCount());
  line.RemoveAllMarkers();
  EXPECT_TRUE(line.m_markers.IsEmpty());
}

TEST_F(TimeLineTest, ResizingReplacesTheThumbAndReportsTheSamePosition) {
  Load(10 * kSec);
  line.SetPos(4 * kSec);
  owner.Take();
  // The width of 213 leaves a track of 200. The position in time is kept and the thumb is placed
  // anew. The report carries 1, as no user moved it.
  line.MoveWindow(10, 150, 213, 40);
  EXPECT_EQ((Heards{{1254, 4 * kSec, 1}}), owner.Take());
  CRect thumb;
  line.GetThumb()->GetWindowRect(&thumb);
  line.ScreenToClient(&thumb);
  EXPECT_EQ(80, thumb.left);  // 200 x 4 / 10
}

// Covers the values that could become a zero divisor or a step that never advances: a range too
// short for a ruler step, a control narrower than its thumb, and a range of 0. Drawing and
// pressing must still finish.
TEST_F(TimeLineTest, DegenerateRangesAndWidthsNeitherDivideByZeroNorLoop) {
  line.SetFlags(CTimeLine::kRangeFollowsLength);
  line.SetLength(10);  // a range below 20 units: a ruler step of 0
  line.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  line.MoveWindow(10, 150, 8, 40);  // narrower than the thumb
  owner.Take();
  EXPECT_EQ(-1, line.XToPosition(-3));
  EXPECT_EQ(0, line.XToPosition(5));
  Settle();
  Mouse(WM_LBUTTONDOWN, line, 3, 20);
  Mouse(WM_LBUTTONUP, line, 3, 20);
  line.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  line.SetRange(0);
  // With no range a position has no place on the ruler, and -1 says so.
  EXPECT_EQ(-1, line.PositionToX(5));
  line.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// The steps follow one another from 50. A range of 0 to 100 with a page of 10 allows positions up
// to 100 - 10 + 1 = 91, so a page right from there stays at 91.
TEST_F(TimeLineTest, HiddenScrollBarMovesOnlyItsOwnThumb) {
  CScrollBar& bar = *line.GetScrollBar();
  EXPECT_FALSE(bar.IsWindowVisible());
  SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 50, 0};
  bar.SetScrollInfo(&info);
  struct Step {
    WORD code, pos;
    int expected;
  } steps[] = {{SB_LINERIGHT, 0, 51}, {SB_PAGELEFT, 0, 41}, {SB_RIGHT, 0, 91}, {SB_PAGERIGHT, 0, 91},
               {SB_LEFT, 0, 0},       {SB_THUMBTRACK, 30, 30}, {SB_LINELEFT, 0, 29}};
  for (const Step& s : steps) {
    // The bar is hidden and cannot be clicked, so its messages are sent directly. The low word is
    // the scroll code and the high word the position, which matters here only for SB_THUMBTRACK.
    line.SendMessage(WM_HSCROLL, MAKEWPARAM(s.code, s.pos), reinterpret_cast<LPARAM>(bar.m_hWnd));
    EXPECT_EQ(s.expected, bar.GetScrollPos()) << s.code;
  }
  EXPECT_TRUE(owner.Take().empty()) << "the ruler does not scroll";
}

TEST_F(TimeLineTest, PaintsRulerMarksFrameAndThumb) {
  // At 20 seconds each second takes 20 pixels. The mark falls on x 100 and the thumb on x 200,
  // clear of the other points sampled on the ruler.
  Load(20 * kSec);
  line.AddMarker(5 * kSec);
  line.SetPos(10 * kSec);
  line.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(0xFFFFFFu, PixelAt(line, 1, 20)) << "the frame one pixel inside";
  EXPECT_EQ(0x5A5A5Au, PixelAt(line, 150, 30));
  EXPECT_EQ(0xFF0000u, PixelAt(line, line.PositionToX(5 * kSec), 20)) << "key-frame mark";
  // The ruler's tick at 1 s (x 20) is drawn, the one at 0 never.
  EXPECT_EQ(0xFFFFFFu, PixelAt(line, 20, 30));
  CRect thumb;
  // The thumb is a window of its own, so its pixel is read in its own client coordinates.
  line.GetThumb()->GetClientRect(&thumb);
  EXPECT_EQ(0x787878u, PixelAt(*line.GetThumb(), 2, thumb.Height() / 2)) << "inside the triangle";
}

}  // namespace
