/*
 * Exercises a pane that edits the colour values of several named targets, one of them current at a
 * time. Targets are added, removed and chosen, and the tests compare the five track positions with
 * the current target's values. Dragging a track writes into the current target and sends that
 * target to the owner, whereas adding, removing or choosing one only loads the tracks. The owner
 * turns each message into text as it arrives, so later changes to the target don't alter what was
 * heard.
 */
#include "CColorCorrectionPane.h"
#include "PaneMessages.h"
#include "PanesTestSupport.h"

namespace {

// Takes the values in the order used by Positions and by the decoded text: brightness, red, green,
// blue, saturation.
CColorsInfo Colors(int b, int r, int g, int bl, int s) {
  CColorsInfo c;
  c.Brightness = b;
  c.Red = r;
  c.Green = g;
  c.Blue = bl;
  c.Saturation = s;
  return c;
}

struct ColorCorrectionPaneTest : PaneOnOwner<CColorCorrectionPane> {
  void SetUp() override {
    PaneOnOwner::SetUp();
    // A change reads as the name and five values, such as "Scene 100 0 0 0 0"; other messages give
    // an empty text.
    owner.decode = [](UINT msg, WPARAM, LPARAM lParam) {
      if (msg != WM_COLOR_CORRECTION_CHANGED) return std::string();
      const auto* t = reinterpret_cast<const CColorCorrectionTarget*>(lParam);
      const CColorsInfo& c = t->Colors;
      return std::string(CStringA(t->GetTargetName())) + " " + std::to_string(c.Brightness) + " " + std::to_string(c.Red) +
             " " + std::to_string(c.Green) + " " + std::to_string(c.Blue) + " " + std::to_string(c.Saturation);
    };
  }
  std::vector<int> Positions() {
    std::vector<int> all;
    for (UINT id : {1215u, 1218u, 1221u, 1224u, 1227u})
      all.push_back(static_cast<CChromaTrack*>(CWnd::FromHandlePermanent(Item(id)))->GetPos());
    return all;
  }
  // The first and the last of the five tracks stand for the whole row.
  bool TracksEnabled() { return ::IsWindowEnabled(Item(1215)) && ::IsWindowEnabled(Item(1227)); }
  CColorsInfoValue scene, streamA;
};

TEST_F(ColorCorrectionPaneTest, TargetsComeAndGoAndTheFirstIsCurrent) {
  // Enabling the pane is not enough: without a target there is nothing to edit, so the controls
  // stay disabled.
  pane.EnableControls(TRUE);
  EXPECT_FALSE(TracksEnabled()) << "no target";
  EXPECT_FALSE(Enabled(pane, 1212));

  pane.AddTarget(Colors(10, 20, -30, 40, -50), L"Scene", &scene);
  EXPECT_TRUE(TracksEnabled());
  EXPECT_TRUE(Enabled(pane, 1212));
  EXPECT_EQ((std::vector<int>{10, 20, -30, 40, -50}), Positions());
  pane.AddTarget(Colors(1, 2, 3, 4, 5), L"VideoA", &streamA);
  pane.AddTarget(Colors(0, 0, 0, 0, 0), L"NoHolder", nullptr);
  EXPECT_EQ(2, static_cast<int>(::SendMessageW(Item(1212), CB_GETCOUNT, 0, 0))) << "a target without holder is not listed";
  EXPECT_EQ(pane.GetTargetAt(0), pane.GetCurrentTarget()) << "a second target leaves the first current";
  // Being listed is decided by the target object, not by its name or holder: this pointer is
  // refused, while the new "videoa" below gets an entry although it shares streamA.
  pane.InsertTarget(pane.GetTargetAt(1));
  EXPECT_EQ(nullptr, pane.GetTargetAt(2)) << "a listed target is not listed twice";
  pane.AddTarget(Colors(0, 0, 0, 0, 0), L"videoa", &streamA);
  EXPECT_EQ(pane.GetTargetAt(1), pane.FindTarget(L"VIDEOA")) << "the first of the same name, ignoring case";
  EXPECT_NE(nullptr, pane.GetTargetAt(2)) << "another target of the same name is listed";
  EXPECT_TRUE(owner.heard.empty()) << "code sends nothing";
  SaveScreenshot(pane.m_hWnd, "color_correction_pane");

  // Removing a target that is not current keeps the current one where it is.
  pane.RemoveTarget(pane.GetTargetAt(2));
  EXPECT_EQ(pane.GetTargetAt(0), pane.GetCurrentTarget());
  EXPECT_EQ((std::vector<int>{10, 20, -30, 40, -50}), Positions());
  // Removing the current one makes the first remaining current.
  pane.RemoveTarget(pane.GetTargetAt(0));
  // VideoA has moved up to index 0, and its own values replace those of Scene in the tracks.
  EXPECT_EQ(pane.FindTarget(L"VideoA"), pane.GetCurrentTarget());
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), Positions());
  pane.ResetToDefaults();
  EXPECT_EQ(nullptr, pane.GetCurrentTarget());
  EXPECT_FALSE(TracksEnabled());
  EXPECT_FALSE(Enabled(pane, 1212));
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0}), Positions());
  EXPECT_TRUE(owner.heard.empty());
}

TEST_F(ColorCorrectionPaneTest, DraggingSendsTheCurrentTargetWithTheNewValue) {
  pane.AddTarget(Colors(0, 0, 0, 0, 0), L"Scene", &scene);
  pane.AddTarget(Colors(7, 7, 7, 7, 7), L"VideoA", &streamA);
  // The rows build on one another: each press takes one more value to 100 while the earlier ones
  // stay, so a track that wrote to the wrong field would show.
  const std::pair<UINT, std::string> rows[] = {
      {1215, "Scene 100 0 0 0 0"}, {1218, "Scene 100 100 0 0 0"}, {1221, "Scene 100 100 100 0 0"},
      {1224, "Scene 100 100 100 100 0"}, {1227, "Scene 100 100 100 100 100"},
  };
  for (const auto& row : rows) {
    PressTrackEnd(Item(row.first), true);
    ASSERT_FALSE(owner.heard.empty()) << row.first;
    EXPECT_EQ(row.second, owner.heard.back().detail) << row.first;
    owner.heard.clear();
  }
  // The left end is -100, so the tracks run on both sides of zero.
  PressTrackEnd(Item(1227), false);
  EXPECT_EQ("Scene 100 100 100 100 -100", owner.heard.back().detail);
  owner.heard.clear();

  // Choosing the other target loads its values and sends nothing; the first keeps what was dragged.
  PressKey(Item(1212), VK_DOWN);
  EXPECT_EQ(pane.GetTargetAt(1), pane.GetCurrentTarget());
  EXPECT_EQ((std::vector<int>{7, 7, 7, 7, 7}), Positions());
  EXPECT_TRUE(owner.heard.empty());
  // Read from the targets themselves, which shows that the drag was stored in Scene and did not
  // spill into VideoA.
  EXPECT_EQ(-100, pane.GetTargetAt(0)->Colors.Saturation);
  EXPECT_EQ(7, pane.GetTargetAt(1)->Colors.Saturation);
}

}  // namespace
