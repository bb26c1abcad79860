// Trim control: code, clicks and handle drags move the points and report 1316.
#include <SkinControls/CTrimControl.h>

#include "RecordingOwner.h"

namespace {

// Times count in units of which ten million make a second, so 10 * kSec reads "10.0" on the label.
constexpr long long kSec = 10000000;

struct TrimControlTest : ControlTest {
  void SetUp() override {
    ControlTest::SetUp();
    // The control is 400 pixels wide, so with a duration of 10 s a pixel stands for 0.025 s and a
    // point sits at x = time x 400 / duration.
    ASSERT_TRUE(trim.Create(L"", WS_CHILD | WS_VISIBLE | SS_SUNKEN, CRect(10, 250, 410, 270), &owner, 1200));
    outLabel.Create(L"", WS_CHILD | WS_VISIBLE, CRect(420, 250, 480, 270), &owner);
    trim.m_outSlider.m_pLabel = &outLabel;
    Pump();
  }
  // The handle is a window of its own, so its screen rectangle is mapped into the trim control's
  // client area; the centre then compares directly with the x computed from a time.
  int HandleCentre(CTrimSlider& slider) {
    CRect r;
    slider.GetWindowRect(&r);
    trim.ScreenToClient(&r);
    return (r.left + r.right) / 2;
  }
  CTrimControl trim;
  CStatic outLabel;
};

TEST_F(TrimControlTest, CodeMovesPointsInOrderAndRefusesWhatDoesNotFit) {
  // SS_SUNKEN was passed to Create, so this proves that the control strips it; the next check
  // proves that it sets its own type and SS_NOTIFY.
  EXPECT_EQ(0u, trim.GetStyle() & SS_SUNKEN);
  EXPECT_EQ(static_cast<DWORD>(SS_OWNERDRAW | SS_NOTIFY), trim.GetStyle() & (SS_TYPEMASK | SS_NOTIFY));
  EXPECT_TRUE(owner.Take().empty()) << "both points at 0 send nothing";
  EXPECT_FALSE(trim.m_inSlider.IsWindowVisible());

  // The rows run in order on one control, each starting from the points the row before left. In an
  // expected message the second number is 0 for the out point and 1 for the in point; an empty
  // list means that the call was refused or changed nothing.
  struct Step {
    const char* what;
    char call;  // 'd' duration, 'i' in, 'o' out
    long long value;
    Heards expected;
  } steps[] = {
      {"a fresh duration", 'd', 10 * kSec, {{1316, 0, 10 * kSec}, {1316, 0, 10 * kSec}, {1316, 1, 0}}},
      {"out beyond the duration", 'o', 11 * kSec, {}},
      {"out at the in point", 'o', 0, {}},
      {"in", 'i', 2 * kSec, {{1316, 1, 2 * kSec}}},
      {"in at the out point", 'i', 10 * kSec, {}},
      {"negative in", 'i', -1, {}},
      {"out", 'o', 8 * kSec, {{1316, 0, 8 * kSec}}},
      {"same out", 'o', 8 * kSec, {}},
      {"duration below the in point", 'd', 1 * kSec,
       {{1316, 1, 0}, {1316, 0, 1 * kSec}, {1316, 1, 0}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.call == 'd') trim.SetDuration(s.value);
    else if (s.call == 'i') trim.SetTrimIn(s.value);
    else trim.SetTrimOut(s.value);
    EXPECT_EQ(s.expected, owner.Take());
  }
  EXPECT_EQ(0, trim.GetTrimIn());
  EXPECT_EQ(1 * kSec, trim.GetTrimOut());
  EXPECT_TRUE(trim.m_inSlider.IsWindowVisible());
  // The out point equals the duration of 1 s, so its handle is centred on the right edge: 1 x 400
  // / 1.
  EXPECT_EQ(400, HandleCentre(trim.m_outSlider));

  trim.SetDuration(0);
  CString text;
  outLabel.GetWindowText(text);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_FALSE(trim.m_outSlider.IsWindowVisible());
}

TEST_F(TrimControlTest, LabelsShowSecondsOrFrames) {
  // 10 s is 100000000 units, and divided by 400000 per frame that gives the 250 expected below.
  trim.m_llFrameDuration = 400000;
  trim.SetDuration(10 * kSec);
  CString text;
  outLabel.GetWindowText(text);
  EXPECT_STREQ(L"10.0", text.GetString());
  // The flag alone must refresh the label, as no point is set again before the text is read.
  trim.SetFlags(CTrimControl::kShowFrames);
  outLabel.GetWindowText(text);
  EXPECT_STREQ(L"250", text.GetString());
}

TEST_F(TrimControlTest, ClicksBringTheNearerHandleAndDragsStopAtTheOtherPoint) {
  trim.SetDuration(10 * kSec);
  trim.SetTrimIn(2 * kSec);   // x 80
  trim.SetTrimOut(8 * kSec);  // x 320
  owner.Take();
  Settle();
  // Exactly halfway goes to the out handle, which starts dragging at once.
  Mouse(WM_LBUTTONDOWN, trim, 200, 10);
  // x 200 is 120 pixels from both handles (80 and 320), and 200 x 10 s / 400 is 5 s.
  EXPECT_EQ((Heards{{1316, 0, 5 * kSec}}), owner.Take());
  EXPECT_TRUE(trim.m_outSlider.IsDragging());
  // The moves go to the trim control and not to the handle, so x stays in the control's
  // coordinates: 240 gives 6 s.
  Mouse(WM_MOUSEMOVE, trim, 240, 10);
  EXPECT_EQ((Heards{{1316, 0, 6 * kSec}}), owner.Take());
  Mouse(WM_LBUTTONUP, trim, 240, 10);
  EXPECT_FALSE(trim.m_outSlider.IsDragging());
  Settle();
  // Before the in point: the in handle.
  Mouse(WM_LBUTTONDOWN, trim, 40, 10);
  Mouse(WM_LBUTTONUP, trim, 40, 10);
  EXPECT_EQ((Heards{{1316, 1, 1 * kSec}}), owner.Take());
  Settle();

  // Drag the in handle (centre 40) right: it follows until it would cross the out point (x 240).
  struct Step {
    int x;
    Heards expected;
    int centre;
  } steps[] = {
      {40, {}, 40},                        // the press, on the handle's centre
      {141, {{1316, 1, 35250000}}, 141},   // 141 x 10 s / 400
      {300, {}, 141},                      // would pass the out point: refused
      {-50, {{1316, 1, 0}}, 0},           // past the left edge: pinned at 0
  };
  // This press goes to the handle itself, in the handle's own coordinates. It must report nothing
  // and move nothing, which the first row checks without sending a move.
  Mouse(WM_LBUTTONDOWN, trim.m_inSlider, 2, 10);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.x);
    if (s.x != 40) Mouse(WM_MOUSEMOVE, trim, s.x, 10);
    EXPECT_EQ(s.expected, owner.Take());
    EXPECT_EQ(s.centre, HandleCentre(trim.m_inSlider));
    // The points may never meet: x 300 would be 7.5 s against an out point at 6 s, so the in point
    // keeps its 3.525 s.
    EXPECT_LT(trim.GetTrimIn(), trim.GetTrimOut());
  }
  Mouse(WM_LBUTTONUP, trim, -50, 10);
  // The button comes up outside the control, at x -50, and the capture must still be released.
  EXPECT_EQ(nullptr, ::GetCapture());
}

TEST_F(TrimControlTest, ResizingReplacesBothHandlesAndPaintsTheSelectedStretch) {
  trim.SetDuration(10 * kSec);
  trim.SetTrimIn(25 * kSec / 10);
  owner.Take();
  trim.MoveWindow(10, 250, 200, 20);
  // The times stay the same, yet a resize places both handles anew and reports both points, in
  // before out.
  EXPECT_EQ((Heards{{1316, 1, 25 * kSec / 10}, {1316, 0, 10 * kSec}}), owner.Take());
  // The width is now 200, so 2.5 s of 10 s lies at x 50. The pixels read below at x 20 and x 100
  // are therefore before and inside the selected stretch.
  EXPECT_EQ(50, HandleCentre(trim.m_inSlider));
  trim.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_TRUE(trim.IsWindowVisible());
  CRect where;
  trim.GetWindowRect(&where);
  owner.ScreenToClient(&where);
  EXPECT_EQ(CRect(10, 250, 210, 270), where);
  EXPECT_EQ(0x5A5A5Au, PixelAt(trim, 20, 10)) << "before the in point";
  // The stretch covers rows 0 to 16 of the 20, so y 2 is near its top and y 16 is its last row.
  const unsigned top = PixelAt(trim, 100, 2), bottom = PixelAt(trim, 100, 16);
  EXPECT_GT(top & 0xFF, 0x70u) << "the gradient starts light";
  EXPECT_LT(bottom & 0xFF, 0x30u) << "and ends dark";
  EXPECT_EQ(0x5A5A5Au, PixelAt(trim, 100, 19)) << "3 pixels above the bottom are outside the stretch";
  EXPECT_EQ(0x010101u, PixelAt(trim.m_inSlider, 3, 10)) << "the handle shows its class brush";
}

}  // namespace
