// Buttons: the painted face of each state (normal, hot, pressed, disabled) under injected input.
#include <SkinControls/CAppSettingsButton.h>
#include <SkinControls/CCustomButton.h>
#include <SkinControls/CImageButton.h>
#include <SkinControls/CSimpleButton.h>
#include <SkinControls/CStartButton.h>

#include "RecordingOwner.h"

namespace {

// Drives each kind of button through its states with injected mouse input and compares painted
// pixels with the expected face colours. The helper in the fixture returns five readings of one
// point, in the order normal, hot, pressed, left again and disabled, and the tests compare that
// list as a whole. Each reading repaints the whole top-level window first, so it shows the state
// at that moment. The remaining checks read single points for borders, bevels and the cut corners
// of the slanted button.
struct ButtonsTest : ControlTest {
  // Hover, press, release, leave and disable, reading one pixel after each.
  std::vector<unsigned> States(CButton& button, int x, int y) {
    std::vector<unsigned> seen;
    // Puts the mouse near the screen's origin, outside the owner window at (50, 50), so that the
    // first reading cannot be a hot one.
    Settle();
    seen.push_back(PixelAt(button, x, y));
    Mouse(WM_MOUSEMOVE, button, x, y);
    seen.push_back(PixelAt(button, x, y));
    Mouse(WM_LBUTTONDOWN, button, x, y);
    seen.push_back(PixelAt(button, x, y));
    Mouse(WM_LBUTTONUP, button, x, y);
    // The release happens over the button, which would still be hot; the move to the far corner of
    // the 600 x 400 owner makes the fourth reading a normal one.
    Mouse(WM_MOUSEMOVE, owner, 590, 390);
    seen.push_back(PixelAt(button, x, y));
    button.EnableWindow(FALSE);
    seen.push_back(PixelAt(button, x, y));
    // Enabled again, so a test that wants more readings of the disabled face has to disable the
    // button itself.
    button.EnableWindow(TRUE);
    return seen;
  }
};

TEST_F(ButtonsTest, SimpleButtonFacesFollowTheState) {
  CSimpleButton button(0xFF5A5A5A, 0xFFFFFFFF);
  ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &owner, 500));
  EXPECT_EQ(static_cast<UINT>(BS_OWNERDRAW), button.GetButtonStyle() & BS_TYPEMASK);
  button.SetDisabledColors(0xFF464646, 0xFF808080);
  EXPECT_EQ((std::vector<unsigned>{0x5A5A5A, 0x0000FF, 0xFF0000, 0x5A5A5A, 0x464646}), States(button, 5, 5));

  // Equal backgrounds and an empty caption: a different hot text colour is no hot look.
  button.SetHotColors(0xFF5A5A5A, 0xFF00FF00);
  EXPECT_FALSE(button.HasHotLook());
  // With a caption there is text to paint in the hot colour, so the same colours now make a
  // visible difference.
  button.SetWindowText(L"Go");
  EXPECT_TRUE(button.HasHotLook());
}

TEST_F(ButtonsTest, BorderIsDrawnOnlyInAnotherColourThanTheFace) {
  CSimpleButton button(0xFF5A5A5A, 0xFFFFFFFF);
  ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &owner, 501));
  button.SetBorder(0xFF5A5A5A, 2);
  EXPECT_EQ(0x5A5A5Au, PixelAt(button, 2, 10));
  button.SetBorder(0xFFFFFFFF, 2);
  EXPECT_EQ(0xFFFFFFu, PixelAt(button, 2, 10)) << "a frame 2 pixels in";
  EXPECT_EQ(0x5A5A5Au, PixelAt(button, 1, 10));
  button.SetBorder(0xFFFFFFFF, 1, TRUE);
  EXPECT_EQ(0xFFFFFFu, PixelAt(button, 0, 10)) << "3D: light top and left";
  // The button is 100 pixels wide, so x = 99 is its last column.
  EXPECT_EQ(0x5A5A5Au, PixelAt(button, 99, 10)) << "and the face colour at the right";
}

TEST_F(ButtonsTest, ImageButtonsShowTheImageOfTheState) {
  CImageButton plain;
  ASSERT_TRUE(plain.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 58, 58), &owner, 502));
  // An ID of 0 stands for no image, and four of them leave nothing to show, so the call fails.
  EXPECT_FALSE(plain.SetImages(0, 0, 0, 0));
  ASSERT_TRUE(plain.SetImages(300, 0, 0, 0));
  // Image pixel (3, 12), twice as large: the face of each image (normal 5A, hot 7B, pressed 3B,
  // disabled 46). With only a normal image nothing changes.
  EXPECT_EQ((std::vector<unsigned>{0x5A5A5A, 0x5A5A5A, 0x5A5A5A, 0x5A5A5A, 0x5A5A5A}), States(plain, 6, 24));
  EXPECT_FALSE(plain.IsHot());

  CImageButton full;
  ASSERT_TRUE(full.Create(L"", WS_CHILD | WS_VISIBLE, CRect(70, 10, 118, 58), &owner, 503));
  ASSERT_TRUE(full.SetImages(300, 301, 302, 303));
  // Pressed with the mouse over it: the hot image wins.
  EXPECT_EQ((std::vector<unsigned>{0x5A5A5A, 0x7B7B7B, 0x7B7B7B, 0x5A5A5A, 0x464646}), States(full, 6, 24));
}

TEST_F(ButtonsTest, StartButtonIsSlantedAndHasNoPressedLook) {
  CStartButton button;
  ASSERT_TRUE(button.Create(L"Start", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 50), &owner, 504));
  button.SetWindowPos(nullptr, 0, 0, 200, 40, SWP_NOMOVE | SWP_NOZORDER);  // lays out its region
  button.SetDescription(L"a new project");
  EXPECT_FALSE(button.HasPressedLook());
  EXPECT_EQ((std::vector<unsigned>{0x3B3B3B, 0x7B7B7B, 0x7B7B7B, 0x3B3B3B, 0x3B3B3B}), States(button, 60, 30));
  // The button starts at (10, 10), so this is its point (1, 38), and (208, 12) below is its point
  // (198, 2). Both lie in its rectangle but outside its region, where the owner's own background
  // shows.
  EXPECT_EQ(0xF0F0F0u, PixelAt(owner, 11, 48)) << "outside the parallelogram at the bottom left";
  EXPECT_EQ(0xF0F0F0u, PixelAt(owner, 208, 12)) << "and at the top right";
}

TEST_F(ButtonsTest, FlatButtonsBevelByState) {
  CAppSettingsButton ok;
  ASSERT_TRUE(ok.Create(L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 35), &owner, IDOK));
  EXPECT_EQ((std::vector<unsigned>{0x828282, 0x828282, 0x505050, 0x828282, 0x828282}), States(ok, 0, 10))
      << "left edge dark only while pressed";
  // States left the button enabled.
  ok.EnableWindow(FALSE);
  EXPECT_EQ(0x464646u, PixelAt(ok, 5, 12));
  EXPECT_EQ(0x979797u, PixelAt(ok, 1, 12)) << "inner frame";

  CCustomButton icon;
  ASSERT_TRUE(icon.Create(L"", WS_CHILD | WS_VISIBLE, CRect(100, 10, 124, 30), &owner, 505));
  EXPECT_EQ(0x828282u, PixelAt(icon, 0, 10));
  EXPECT_EQ(0x6E6E6Eu, PixelAt(icon, 20, 10));
  icon.EnableWindow(FALSE);
  EXPECT_EQ(0x505050u, PixelAt(icon, 0, 10)) << "a disabled custom button has dark top and left edges";
  EXPECT_EQ(0x464646u, PixelAt(icon, 20, 10));
}

}  // namespace
