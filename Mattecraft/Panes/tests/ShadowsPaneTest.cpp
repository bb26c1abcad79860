/*
 * Drives the shadow settings pane through its real controls and compares what its owner window
 * hears. Each settings message is flattened to a line of nine numbers, so one string comparison
 * covers the whole record. One test works from the operator's side, with a tick and then track
 * presses; the other sets records from code, which must stay silent. Both rely on the tracks being
 * enabled only while the pane is enabled and the shadow is on.
 */
#include "CShadowsPane.h"
#include "PaneMessages.h"
#include "PanesTestSupport.h"

#include <SkinControls/CChromaTrack.h>

namespace {

// Enabled, XScale, YScale, XSkew, YSkew, Raise, Opacity, XOffset, YOffset.
std::string Fields(const CShadowSettings& s) {
  std::string text;
  // A space follows every number, the last one too, so the expected strings in the tests end with
  // a space.
  for (INT v : {s.Enabled, s.XScale, s.YScale, s.XSkew, s.YSkew, s.Raise, s.Opacity, s.XOffset, s.YOffset})
    text += std::to_string(v) + " ";
  return text;
}

struct ShadowsPaneTest : PaneOnOwner<CShadowsPane> {
  void SetUp() override {
    PaneOnOwner::SetUp();
    owner.decode = [](UINT msg, WPARAM, LPARAM lParam) {
      return msg == WM_SHADOW_SETTINGS_CHANGED ? Fields(*reinterpret_cast<const CShadowSettings*>(lParam)) : std::string();
    };
  }
  CChromaTrack* Track(UINT id) { return static_cast<CChromaTrack*>(CWnd::FromHandlePermanent(Item(id))); }
  // The order is that of kTracks, not of the record: opacity comes first here but seventh in the
  // text from Fields.
  std::vector<int> Positions() {
    std::vector<int> all;
    for (UINT id : kTracks) all.push_back(Track(id)->GetPos());
    return all;
  }
  bool AnyTrackEnabled() {
    for (UINT id : kTracks)
      if (::IsWindowEnabled(Item(id))) return true;
    return false;
  }
  // Opacity, X offset, Y offset, skew, blur, Y scale.
  static constexpr UINT kTracks[6] = {1210, 1092, 1093, 1094, 1100, 1102};
};

TEST_F(ShadowsPaneTest, TickingEnablesTheTracksAndEachTrackSendsItsField) {
  EXPECT_EQ((std::vector<int>{82, 5, 8, -25, 31, 14}), Positions()) << "the start values";
  EXPECT_EQ(CString(L"82"), TextOf(pane, 1211)) << "the value statics follow";
  EXPECT_FALSE(AnyTrackEnabled());
  EXPECT_TRUE(owner.heard.empty()) << "opening sends nothing";
  SaveScreenshot(pane.m_hWnd, "shadows_pane_off");

  Click(Item(1208));
  ASSERT_EQ(1u, owner.heard.size());
  // The tick changes only the first number. 82, 5 and 8 are opacity and offsets, -25 the X skew,
  // 31 the raise and 14 the Y scale; XScale 100 and YSkew 0 have no track.
  EXPECT_EQ("1 100 14 -25 0 31 82 5 8 ", owner.heard[0].detail);
  EXPECT_TRUE(AnyTrackEnabled());
  owner.heard.clear();

  // Right end of each track: its field takes the maximum; XScale and YSkew pass through.
  const std::pair<UINT, std::string> rows[] = {
      {1210, "1 100 14 -25 0 31 100 5 8 "}, {1092, "1 100 14 -25 0 31 100 50 8 "},
      {1093, "1 100 14 -25 0 31 100 50 50 "}, {1094, "1 100 14 70 0 31 100 50 50 "},
      {1100, "1 100 14 70 0 100 100 50 50 "}, {1102, "1 100 100 70 0 100 100 50 50 "},
  };
  // The rows build on one another, so their order matters: opacity stays at 100 in each row after
  // the first.
  for (const auto& row : rows) {
    PressTrackEnd(Item(row.first), true);
    ASSERT_FALSE(owner.heard.empty()) << row.first;
    EXPECT_EQ(row.second, owner.heard.back().detail) << row.first;
    owner.heard.clear();
  }
  SaveScreenshot(pane.m_hWnd, "shadows_pane_on");
  PressTrackEnd(Item(1102), false);
  EXPECT_EQ("1 100 1 70 0 100 100 50 50 ", owner.heard.back().detail) << "Y scale stops at 1";
}

TEST_F(ShadowsPaneTest, CopiedInRecordsShowWithoutSendingAndFollowTheEnableState) {
  CShadowSettings settings;
  settings.Enabled = 1;
  settings.XScale = 77;
  settings.YSkew = 3;
  settings.Opacity = 40;
  settings.XOffset = 90;  // beyond its track
  pane.SetShadowSettings(settings);
  Pump();
  EXPECT_TRUE(owner.heard.empty());
  EXPECT_EQ(1, Checked(pane, 1208));
  EXPECT_TRUE(AnyTrackEnabled());
  EXPECT_EQ(40, Track(1210)->GetPos());
  EXPECT_EQ(5, Track(1092)->GetPos()) << "the track keeps its place";
  EXPECT_EQ(90, pane.GetShadowSettings().XOffset) << "and the record the value";

  // Panes disabled for recording: nothing can be ticked and no track moves.
  pane.EnableControls(FALSE);
  EXPECT_FALSE(Enabled(pane, 1208));
  EXPECT_FALSE(AnyTrackEnabled());
  // The shadow is switched off while the pane is disabled, so enabling the pane must go by the new
  // record and not by the tracks' earlier state.
  settings.Enabled = 0;
  pane.SetShadowSettings(settings);
  pane.EnableControls(TRUE);
  EXPECT_TRUE(Enabled(pane, 1208));
  EXPECT_FALSE(AnyTrackEnabled()) << "enabled panes enable the tracks only for a shadow that is on";
  PressTrackEnd(Item(1210), true);
  EXPECT_TRUE(owner.heard.empty());

  Click(Item(1208));
  ASSERT_EQ(1u, owner.heard.size());
  // The tick sends the stored record, not the track positions: X offset is 90 although its track
  // stands at 5, and 77 and 3 survive without a track.
  EXPECT_EQ("1 77 14 -25 3 31 40 90 8 ", owner.heard[0].detail);
}

}  // namespace
