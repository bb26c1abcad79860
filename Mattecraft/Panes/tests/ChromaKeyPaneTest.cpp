/*
 * Drives the chroma key pane with injected mouse input and with setter calls, and checks what its
 * owner window hears. Operator input must change one field and send the whole record it belongs
 * to, key or matte, while values set by code must move the controls silently. The owner copies the
 * records inside its window procedure, and the tests then compare those copies with the track
 * positions and the pane's own records.
 */
#include "CChromaKeyPane.h"
#include "PaneMessages.h"
#include "PanesTestSupport.h"

#include <User/InputInjection.h>

#include <functional>

namespace {

// The main window's side: copies each record as it arrives.
struct Received {
  // Tells which of the two records was filled; the other keeps its default values.
  UINT msg;
  CChromakeySettings key;
  CPostProcessingSettings matte;
};

class PaneOwner : public CWnd {
 public:
  // The window has to be visible, because the mouse input is injected at screen positions and must
  // find the pane's tracks there.
  BOOL Make() {
    return CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), L"owner",
                    WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40, 460, 320, nullptr, nullptr);
  }
  std::vector<Received> heard;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The record is copied during the call because lParam points to the sender's data, which a
    // later change may overwrite. Other messages take the normal MFC path.
    if (message == WM_KEY_SETTINGS_CHANGED || message == WM_MATTE_SETTINGS_CHANGED) {
      Received r{message, {}, {}};
      if (message == WM_KEY_SETTINGS_CHANGED)
        r.key = *reinterpret_cast<const CChromakeySettings*>(lParam);
      else
        r.matte = *reinterpret_cast<const CPostProcessingSettings*>(lParam);
      heard.push_back(r);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

struct ChromaKeyPaneTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(owner.Make());
    ASSERT_TRUE(pane.Create(CChromaKeyPane::IDD, &owner));
    pane.ShowWindow(SW_SHOW);
    Pump();
  }
  void TearDown() override {
    pane.DestroyWindow();
    owner.DestroyWindow();
    Pump();
  }
  // A press and release at the right end of a track: the largest value.
  void PressEnd(UINT id) {
    HWND track = ::GetDlgItem(pane.m_hWnd, static_cast<int>(id));
    RECT r;
    ::GetWindowRect(track, &r);
    // The right edge of a window rectangle is exclusive, so right - 1 is the last pixel that still
    // hits the track.
    POINT p{r.right - 1, (r.top + r.bottom) / 2};
    for (UINT m : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}) {
      InjectMouse(m, p);
      // Pumping after each event lets the track handle the move and the press before the release
      // arrives.
      Pump();
    }
  }
  int TrackPos(UINT id) {
    // The permanent map returns the object the pane attached to the control. A temporary CWnd
    // wrapper would make the cast to CChromaTrack invalid.
    return static_cast<CChromaTrack*>(CWnd::FromHandlePermanent(::GetDlgItem(pane.m_hWnd, static_cast<int>(id))))->GetPos();
  }
  PaneOwner owner;
  CChromaKeyPane pane;
};

TEST_F(ChromaKeyPaneTest, EachTrackWritesItsFieldAndSendsItsRecord) {
  EXPECT_EQ(10, TrackPos(1091)) << "the threshold track shows the level the key starts with";
  SaveScreenshot(pane.m_hWnd, "chroma_key_pane");
  struct Row {
    UINT track;
    UINT msg;
    std::function<int(const Received&)> field;
  };
  const Row rows[] = {
      {1092, WM_KEY_SETTINGS_CHANGED, [](const Received& r) { return int(r.key.Softness); }},
      {1091, WM_KEY_SETTINGS_CHANGED, [](const Received& r) { return int(r.key.ThresholdLevel); }},
      {1090, WM_KEY_SETTINGS_CHANGED, [](const Received& r) { return int(r.key.Transparency); }},
      {1084, WM_MATTE_SETTINGS_CHANGED, [](const Received& r) { return r.matte.SoftenMatte; }},
      {1083, WM_MATTE_SETTINGS_CHANGED, [](const Received& r) { return r.matte.ShrinkMatte; }},
  };
  // One press may send more than one record, so the list is emptied before it and the last record
  // is judged.
  for (const Row& row : rows) {
    owner.heard.clear();
    PressEnd(row.track);
    ASSERT_FALSE(owner.heard.empty()) << row.track;
    const Received& last = owner.heard.back();
    EXPECT_EQ(row.msg, last.msg) << row.track;
    EXPECT_EQ(255, row.field(last)) << row.track;
    // This holds only while the softness row comes first, since the next row drags the threshold
    // itself to 255.
    if (row.track == 1092) EXPECT_EQ(10, last.key.ThresholdLevel) << "untouched level stays 10";
  }
  // The renderer's constants of what arrived: the full threshold.
  EXPECT_FLOAT_EQ(0.65f, pane.GetKeySettings().ThresholdConstant());
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(pane.m_hWnd, 1085)));

  owner.heard.clear();
  // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE that a
  // user's choice would cause is sent by hand.
  pane.SendDlgItemMessage(1164, CB_SETCURSEL, 1, 0);
  pane.SendMessage(WM_COMMAND, MAKEWPARAM(1164, CBN_SELCHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(pane.m_hWnd, 1164)));
  ASSERT_EQ(1u, owner.heard.size());
  EXPECT_EQ(1, owner.heard[0].key.ColorMode);
  EXPECT_FLOAT_EQ(1.0f, owner.heard[0].key.BlueConstant());
}

TEST_F(ChromaKeyPaneTest, CopiedInValuesMoveTheTracksWithoutSending) {
  CChromakeySettings key;
  key.ThresholdLevel = 77;
  key.Transparency = 5;
  key.Softness = 200;
  key.ColorMode = 1;
  // ColorCurve and SharpenRange are not checked against a track; they are set to show that the
  // pane carries such fields through unchanged.
  key.ColorCurve = 9;
  CPostProcessingSettings matte;
  matte.ShrinkMatte = 300;  // beyond the track
  matte.SoftenMatte = 12;
  matte.SharpenRange = 4;
  pane.SetKeySettings(key);
  pane.SetMatteSettings(matte);
  Pump();
  EXPECT_TRUE(owner.heard.empty());
  EXPECT_EQ(77, TrackPos(1091));
  EXPECT_EQ(5, TrackPos(1090));
  EXPECT_EQ(200, TrackPos(1092));
  EXPECT_EQ(12, TrackPos(1084));
  EXPECT_EQ(0, TrackPos(1083)) << "a value outside the range leaves the track";
  EXPECT_EQ(300, pane.GetMatteSettings().ShrinkMatte) << "and is kept in the record";
  EXPECT_EQ(4, pane.GetMatteSettings().SharpenRange);
  EXPECT_EQ(9, pane.GetKeySettings().ColorCurve);
  EXPECT_EQ(1, static_cast<int>(pane.SendDlgItemMessage(1164, CB_GETCURSEL, 0, 0)));
}

}  // namespace
