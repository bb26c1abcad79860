// Scene preview: drags and the wheel per navigation mode become the owner's camera messages.
#include <SkinControls/CScenePreview.h>

#include "RecordingOwner.h"

namespace {

struct ScenePreviewTest : ControlTest {
  void SetUp() override {
    ControlTest::SetUp();
    // The owner is passed only as the parent window. No test assigns an owner to the preview, so
    // the messages reach this window only if the control adopts its parent. The size enters the
    // expected numbers: turns divide by the width of 200 and the height of 100, and the zoom by
    // the height.
    ASSERT_TRUE(preview.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 110), &owner, 1008));  // 200 x 100
    Pump();
  }
  void TearDown() override {
    preview.DestroyWindow();
    ControlTest::TearDown();
  }
  CScenePreview preview;
};

// One row of the drag table. Each entry in the expected list is a message number followed by its
// two values, and the order of the entries is checked as well.
struct Drag {
  const char* name;
  int mode;
  bool ctrl;
  UINT down, up;
  Heards expected;  // from the press to the release, the timer's message not included
};

// The second value of 1260 is the mode in force: 0 moves, 1 turns. Ctrl flips it for the drag, so
// "left with Ctrl, mode 0 turns" expects the same list as "left, mode 1". Because the release
// repeats the last point, it adds a step of zeros, and 1259 closes the drag.
TEST_F(ScenePreviewTest, DragsPerButtonAndModeSendTheirMessages) {
  const Heards none;
  // The drag goes from (50, 50) to (60, 55): dx 10, dy 5; the release repeats the last point.
  const Drag drags[] = {
      {"left, mode 0", 0, false, WM_LBUTTONDOWN, WM_LBUTTONUP,
       {{1260, 0, 0}, {1255, 10, 5}, {1260, 0, 0}, {1255, 0, 0}, {1259, 0, 0}}},
      {"right, mode 0", 0, false, WM_RBUTTONDOWN, WM_RBUTTONUP,
       {{1260, 0, 0}, {1256, 5, 0}, {1260, 0, 0}, {1256, 0, 0}, {1259, 0, 0}}},
      {"middle, mode 0", 0, false, WM_MBUTTONDOWN, WM_MBUTTONUP,
       {{1260, 0, 0}, {1255, 10, 0}, {1256, 5, 0}, {1260, 0, 0}, {1255, 0, 0}, {1256, 0, 0}, {1259, 0, 0}}},
      // Mode 1 turns: vertical -5 x 300 / 100, horizontal -10 x 300 / 200.
      {"left, mode 1", 1, false, WM_LBUTTONDOWN, WM_LBUTTONUP,
       {{1260, 0, 1}, {1257, -15, -15}, {1260, 0, 1}, {1257, 0, 0}, {1259, 0, 0}}},
      {"right, mode 1", 1, false, WM_RBUTTONDOWN, WM_RBUTTONUP,
       {{1260, 0, 1}, {1258, -15, 0}, {1260, 0, 1}, {1258, 0, 0}, {1259, 0, 0}}},
      {"middle, mode 1", 1, false, WM_MBUTTONDOWN, WM_MBUTTONUP,
       {{1260, 0, 1}, {1257, -15, -15}, {1260, 0, 1}, {1257, 0, 0}, {1259, 0, 0}}},
      {"left with Ctrl, mode 0 turns", 0, true, WM_LBUTTONDOWN, WM_LBUTTONUP,
       {{1260, 0, 1}, {1257, -15, -15}, {1260, 0, 1}, {1257, 0, 0}, {1259, 0, 0}}},
      {"left with Ctrl, mode 1 moves", 1, true, WM_LBUTTONDOWN, WM_LBUTTONUP,
       {{1260, 0, 0}, {1255, 10, 5}, {1260, 0, 0}, {1255, 0, 0}, {1259, 0, 0}}},
  };
  // All rows share one preview, so each one has to end its drag and empty the owner's list before
  // the next starts.
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.name);
    preview.SetNavigationMode(d.mode);
    Settle();
    // Ctrl goes down before the button and up after it, so the flipped mode covers the whole drag
    // and the wait for the mode's return begins with no drag running.
    if (d.ctrl) Key(VK_CONTROL, true);
    Mouse(d.down, preview, 50, 50);
    Mouse(WM_MOUSEMOVE, preview, 60, 55);
    Mouse(d.up, preview, 60, 55);
    if (d.ctrl) Key(VK_CONTROL, false);
    // Taken straight after the release, before the delayed message about the mode can arrive. That
    // message is checked separately for the Ctrl rows.
    EXPECT_EQ(d.expected, owner.Take());
    EXPECT_FALSE(preview.IsDragging());
    if (d.ctrl) {
      // A second after Ctrl went up, with no drag running, the mode is given back.
      EXPECT_TRUE(PumpUntil([&] { return !owner.heard.empty(); }, 5000));
      // The mode handed back is the one set by SetNavigationMode, not the flipped one. In the mode
      // 0 row the drag reported 1, and this message reports 0.
      EXPECT_EQ((Heards{{1260, 0, d.mode}}), owner.Take());
    }
  }
  EXPECT_EQ(owner.m_hWnd, preview.m_hOwner) << "the parent was adopted as owner";
}

// A notch of 120 makes a step of 10, so 240 makes 20, and the sign follows the wheel. Shift moves
// the step to the other axis: without it mode 0 fills the second value and mode 1 the first.
// Zooming is a lone 1261 with 500 per notch, without 1260 and 1259 around it.
TEST_F(ScenePreviewTest, WheelStepsPerModeShiftAndAlt) {
  struct Wheel {
    const char* name;
    int mode;
    BOOL altSwapped;
    UINT heldKey;  // 0, VK_SHIFT or VK_MENU
    int delta;
    Heards expected;
  } wheels[] = {
      {"towards the user, mode 0", 0, FALSE, 0, -120, {{1260, 0, 0}, {1255, 0, -10}, {1259, 0, 0}}},
      {"away, mode 1", 1, FALSE, 0, 120, {{1260, 0, 1}, {1257, 10, 0}, {1259, 0, 0}}},
      {"shift, mode 0", 0, FALSE, VK_SHIFT, 240, {{1260, 0, 0}, {1255, 20, 0}, {1259, 0, 0}}},
      {"shift, mode 1", 1, FALSE, VK_SHIFT, -120, {{1260, 0, 1}, {1257, 0, -10}, {1259, 0, 0}}},
      {"alt zooms", 0, FALSE, VK_MENU, -120, {{1261, 0, -500}}},
      {"alt swapped, no alt zooms", 0, TRUE, 0, -120, {{1261, 0, -500}}},
      {"alt swapped, alt moves", 0, TRUE, VK_MENU, -120, {{1260, 0, 0}, {1255, 0, -10}, {1259, 0, 0}}},
  };
  for (const Wheel& w : wheels) {
    SCOPED_TRACE(w.name);
    preview.SetNavigationMode(w.mode);
    // Both settings outlast a row, so each row sets them again. With the swap on, the wheel zooms
    // without Alt and moves with it.
    preview.SetAltSwapped(w.altSwapped);
    // Keyboard messages go to the window with the focus, so it has to be here before the key is
    // pressed.
    preview.SetFocus();
    if (w.heldKey) Key(w.heldKey, true);
    Mouse(WM_MOUSEWHEEL, preview, 50, 50, w.delta);
    if (w.heldKey) Key(w.heldKey, false);
    Pump();
    EXPECT_EQ(w.expected, owner.Take());
  }
}

// Alt is released while the button is still down, so the drag outlives the key. The zoom sends one
// 1261 and no 1260 ahead of it.
TEST_F(ScenePreviewTest, AltDragZoomsAndAMoveWithoutButtonsEndsTheDrag) {
  Settle();
  Key(VK_MENU, true);
  Mouse(WM_LBUTTONDOWN, preview, 50, 50);
  Mouse(WM_MOUSEMOVE, preview, 50, 60);  // 10 down: 10 x -15 / 100 x 1000
  Key(VK_MENU, false);
  EXPECT_EQ((Heards{{1261, 0, -1500}}), owner.Take());
  // The button goes up outside the control; the next move over it carries no button.
  Mouse(WM_LBUTTONUP, owner, 500, 300);
  // The preview never received the button-up, which went to the owner. The missing button in this
  // move is what ends the drag.
  Mouse(WM_MOUSEMOVE, preview, 70, 60);
  EXPECT_EQ((Heards{{1260, 0, 0}}), owner.Take());
  EXPECT_FALSE(preview.IsDragging());
  // A further move stays silent, which shows that the end is reported once and not for each move
  // that follows.
  Mouse(WM_MOUSEMOVE, preview, 80, 60);
  EXPECT_TRUE(owner.Take().empty());
}

// PixelAt gives red in the high byte, unlike a COLORREF: RGB(10, 20, 30) is compared as 0x0A141E.
// The shadow edge is looked for at the right, while the leftmost column still has the plain
// background.
TEST_F(ScenePreviewTest, PaintsItsGreyBackgroundUnlessTheRendererOwnsIt) {
  EXPECT_EQ(0xA9A9A9u, PixelAt(preview, 100, 50));
  EXPECT_EQ(0x696969u, PixelAt(preview, 198, 50)) << "shadow edge one pixel in from the right";
  EXPECT_EQ(0xA9A9A9u, PixelAt(preview, 0, 50));
  preview.SetPaintBackground(FALSE);
  CClientDC dc(&preview);
  dc.FillSolidRect(CRect(0, 0, 200, 100), RGB(10, 20, 30));
  // RDW_ERASE makes Windows send the erase message and RDW_UPDATENOW has it handled before the
  // call returns, so the fill just drawn would be gone if the control still painted its
  // background.
  preview.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(0x0A141Eu, PixelAt(preview, 100, 50)) << "the renderer's picture stays";
}

}  // namespace
