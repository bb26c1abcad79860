// Check boxes, group frames, separators and custom statics: their painting and the check box's state.
#include <SkinControls/CCustomStatic.h>
#include <SkinControls/CMCCheck.h>
#include <SkinControls/COptionsGroup.h>
#include <SkinControls/CStaticSeparator.h>

#include "RecordingOwner.h"

namespace {

TEST_F(ControlTest, CheckBoxDrawsItsStateAndInvalidatesOnlyOnChange) {
  CMCCheck check;
  ASSERT_TRUE(check.Create(L"Option", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, CRect(10, 60, 150, 80), &owner, 600));
  CRect box;
  check.GetBoxRect(&box);
  EXPECT_EQ(CRect(0, 2, 16, 18), box) << "a 16 x 16 box for a height of 20";
  EXPECT_EQ(0x787878u, PixelAt(check, 8, 10)) << "clear";
  EXPECT_EQ(0x5A5A5Au, PixelAt(check, 100, 1));
  // Finishes pending painting, so the update region queried next can come only from SetCheck.
  Pump();
  check.SetCheck(0);
  CRect update;
  EXPECT_FALSE(::GetUpdateRect(check.m_hWnd, &update, FALSE)) << "same state: nothing to paint";
  check.SetCheck(1);
  ASSERT_TRUE(::GetUpdateRect(check.m_hWnd, &update, FALSE));
  // The invalid area is the box alone, so a change of state does not repaint the text beside it.
  EXPECT_EQ(box, update);
  EXPECT_EQ(0x3C3C3Cu, PixelAt(check, 8, 10)) << "the dot";
  check.EnableWindow(FALSE);
  // Sampled at x 3, inside the box but clear of the dot at its centre, as the box is still
  // checked.
  EXPECT_EQ(0xA09898u, PixelAt(check, 3, 10)) << "disabled face";
  // A click is the dialog's business: the state stays.
  check.EnableWindow(TRUE);
  Settle();
  // BS_CHECKBOX, unlike BS_AUTOCHECKBOX, leaves the change of state to the parent. The click must
  // therefore keep the 1 set above.
  Mouse(WM_LBUTTONDOWN, check, 8, 10);
  Mouse(WM_LBUTTONUP, check, 8, 10);
  EXPECT_EQ(1, check.GetCheck());
}

TEST_F(ControlTest, GroupFramesLeaveAGapForTheirCaption) {
  COptionsGroup group, empty;
  ASSERT_TRUE(group.Create(L"Video", WS_CHILD | WS_VISIBLE, CRect(10, 100, 210, 200), &owner, 601));
  ASSERT_TRUE(empty.Create(L"", WS_CHILD | WS_VISIBLE, CRect(250, 100, 450, 200), &owner, 602));
  CClientDC dc(&group);
  // A new device context starts with the system font. Without the group's own font the measured
  // height, and with it the expected line, could be off.
  if (CFont* font = group.GetFont(); font && font->GetSafeHandle()) dc.SelectObject(font);
  // The frame's top line runs through the middle of the caption, so its y is half the text height.
  // That height depends on the font and not on the string measured.
  const int half = dc.GetTextExtent(L"text").cy / 2;
  EXPECT_EQ(0x0A0A0Au, PixelAt(group, 20, half)) << "dark line left of the caption";
  EXPECT_EQ(0xFFFFFFu, PixelAt(group, 20, half + 1)) << "light line under it";
  EXPECT_NE(0x0A0A0Au, PixelAt(group, 100, half)) << "the gap at the centre";
  EXPECT_EQ(0x0A0A0Au, PixelAt(empty, 100, half)) << "no caption: a closed frame";
  EXPECT_EQ(0x0A0A0Au, PixelAt(group, 199, 50)) << "right edge";
}

// The control is created with a sunken edge and a border, and both must be gone afterwards. A
// border would take up the two pixels of height that the dark and the light line need.
TEST_F(ControlTest, SeparatorDropsItsStylesAndDrawsTwoLines) {
  CStaticSeparator line;
  ASSERT_TRUE(line.Create(L"", WS_CHILD | WS_VISIBLE | SS_SUNKEN | WS_BORDER, CRect(10, 220, 210, 222), &owner, 603));
  EXPECT_EQ(static_cast<DWORD>(WS_CHILD | WS_VISIBLE), line.GetStyle());
  EXPECT_EQ(0xA0A0A0u, PixelAt(line, 50, 0));
  EXPECT_EQ(0xFFFFFFu, PixelAt(line, 50, 1));
}

TEST_F(ControlTest, CustomStaticFramesOnlyWhenSunken) {
  CCustomStatic plain, sunken;
  ASSERT_TRUE(plain.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 240, 110, 260), &owner, 604));
  // A sunken static has a static edge: the frame's outer line lies on it.
  ASSERT_TRUE(sunken.CreateEx(WS_EX_STATICEDGE, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | SS_SUNKEN,
                              CRect(120, 240, 220, 260), &owner, 605));
  // Both get the same colour, so a difference at their edges can come only from the sunken style.
  plain.SetBackColor(RGB(0x69, 0x69, 0x69));
  sunken.SetBackColor(RGB(0x69, 0x69, 0x69));
  // RDW_FRAME is needed because the edge lies outside the client area, which an ordinary
  // invalidation does not repaint.
  for (CCustomStatic* s : {&plain, &sunken}) s->RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  // Read through the owner, in its coordinates, because the edge is not part of the static's
  // client area. The sunken control spans x 120 to 219, and the plain one starts at x 10.
  EXPECT_EQ(0x2E2E2Eu, ShownPixel(owner, 120, 250)) << "outer dark edge";
  EXPECT_EQ(0x6D6D6Du, ShownPixel(owner, 219, 250)) << "light outer edge at the right";
  EXPECT_NE(0x2E2E2Eu, ShownPixel(owner, 10, 250));
}

}  // namespace
