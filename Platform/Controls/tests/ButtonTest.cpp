/*
 * Drives button controls with injected mouse and keyboard input inside a ControlHost, then checks
 * the notifications, check states, mouse capture and pixels that result. The table test gives each
 * row its own host and button, lets Perform play the row's actions and compares the recorded
 * WM_COMMAND codes in order. The remaining tests cover radio groups, owner drawing, the default
 * look and destruction during a press. ControlHost::Take empties the record, so a comparison
 * covers what arrived since the previous Take.
 */
#include <gtest/gtest.h>

#include <string>

#include "ControlHost.h"

namespace {
enum Action { kClick, kDoubleClick, kPressDragOutRelease, kSpace, kBmClick };

struct Case {
  const char* name;
  DWORD style;
  std::vector<Action> actions;
  std::vector<UINT> codes;  // WM_COMMAND notification codes, in order
  LRESULT check;            // BM_GETCHECK afterwards
};

// Plays one action and returns once the button has handled it. The points used, (5,5) inside and
// (200,5) outside, rely on the 100 by 30 button made by the table test.
void Perform(ControlHost& host, HWND button, Action action) {
  switch (action) {
    case kClick:
      host.Click(button);
      break;
    case kDoubleClick:
      host.Click(button);
      // Pressed again at the same point without Settle in between, so that this press counts as
      // the second half of a double click.
      InjectMouse(WM_LBUTTONDOWN, ControlHost::At(button, 5, 5));
      InjectMouse(WM_LBUTTONUP, ControlHost::At(button, 5, 5));
      ControlHost::Pump();
      break;
    case kPressDragOutRelease:
      InjectMouse(WM_LBUTTONDOWN, ControlHost::At(button, 5, 5));
      // The button must take the press, and with it the capture, before the pointer leaves;
      // otherwise the move outside would not reach it.
      ControlHost::Pump();
      InjectMouse(WM_MOUSEMOVE, ControlHost::At(button, 200, 5));
      ControlHost::Pump();
      EXPECT_EQ(0, SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) << "pushed look follows the mouse";
      InjectMouse(WM_LBUTTONUP, ControlHost::At(button, 200, 5));
      ControlHost::Pump();
      break;
    case kSpace:
      SetFocus(button);
      InjectKey(VK_SPACE, true);
      ControlHost::Pump();
      EXPECT_NE(0, SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
      InjectKey(VK_SPACE, false);
      ControlHost::Pump();
      break;
    case kBmClick:
      SendMessageW(button, BM_CLICK, 0, 0);
      break;
  }
  // Keeps the next action's press from pairing with this one. "three states cycle" needs two
  // separate clicks to go from unchecked through checked to indeterminate.
  host.Settle();
}
}  // namespace

TEST(ButtonTest, MouseAndKeyboardGiveTheNotificationsAndChecksOfWindows) {
  // A second press is a further BN_CLICKED for a plain push button, but BN_DOUBLECLICKED for a
  // radio button or with BS_NOTIFY, and its release then adds no click. BS_NOTIFY also brings in
  // BN_SETFOCUS.
  const std::vector<Case> cases = {
      {"push click", BS_PUSHBUTTON, {kClick}, {BN_CLICKED}, BST_UNCHECKED},
      {"push dragged off before release", BS_PUSHBUTTON, {kPressDragOutRelease}, {}, BST_UNCHECKED},
      {"push double click is two clicks", BS_PUSHBUTTON, {kDoubleClick}, {BN_CLICKED, BN_CLICKED}, BST_UNCHECKED},
      {"notify push double click", BS_PUSHBUTTON | BS_NOTIFY, {kDoubleClick},
       {BN_SETFOCUS, BN_CLICKED, BN_DOUBLECLICKED}, BST_UNCHECKED},
      {"space on push", BS_DEFPUSHBUTTON, {kSpace}, {BN_CLICKED}, BST_UNCHECKED},
      {"auto check box", BS_AUTOCHECKBOX, {kClick}, {BN_CLICKED}, BST_CHECKED},
      {"auto check box twice", BS_AUTOCHECKBOX, {kClick, kSpace}, {BN_CLICKED, BN_CLICKED}, BST_UNCHECKED},
      {"plain check box leaves the check to the parent", BS_CHECKBOX, {kClick}, {BN_CLICKED}, BST_UNCHECKED},
      {"three states cycle", BS_AUTO3STATE, {kClick, kClick}, {BN_CLICKED, BN_CLICKED}, BST_INDETERMINATE},
      {"radio double click", BS_AUTORADIOBUTTON, {kDoubleClick}, {BN_CLICKED, BN_DOUBLECLICKED}, BST_CHECKED},
      {"BM_CLICK", BS_AUTOCHECKBOX, {kBmClick}, {BN_CLICKED}, BST_CHECKED},
      {"group box ignores the mouse", BS_GROUPBOX, {kClick}, {}, BST_UNCHECKED},
  };
  for (const Case& c : cases) {
    ControlHost host;
    HWND button = host.Add(WC_BUTTON, L"Go", c.style | WS_TABSTOP, 7, RECT{10, 10, 110, 40});
    // Drops whatever creating the button recorded, so that the codes below come from the actions.
    host.Take();
    for (Action a : c.actions) Perform(host, button, a);
    std::vector<UINT> codes;
    for (const Notification& n : host.Take())
      if (n.msg == WM_COMMAND) {
        EXPECT_EQ(7, n.id) << c.name;
        codes.push_back(n.code);
      }
    EXPECT_EQ(c.codes, codes) << c.name;
    EXPECT_EQ(c.check, SendMessageW(button, BM_GETCHECK, 0, 0)) << c.name;
    EXPECT_EQ(nullptr, GetCapture()) << c.name;
  }
}

TEST(ButtonTest, AutoRadioButtonsClearTheirGroupOnly) {
  ControlHost host;
  HWND a = host.Add(WC_BUTTON, L"A", BS_AUTORADIOBUTTON | WS_GROUP, 1, RECT{10, 10, 100, 30});
  HWND b = host.Add(WC_BUTTON, L"B", BS_AUTORADIOBUTTON, 2, RECT{10, 40, 100, 60});
  // WS_GROUP starts a second group here, so A and B form the first one and clicking B must leave C
  // checked.
  HWND c = host.Add(WC_BUTTON, L"C", BS_AUTORADIOBUTTON | WS_GROUP, 3, RECT{10, 70, 100, 90});
  SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(c, BM_SETCHECK, BST_CHECKED, 0);
  host.Click(b);
  EXPECT_EQ(BST_UNCHECKED, SendMessageW(a, BM_GETCHECK, 0, 0));
  EXPECT_EQ(BST_CHECKED, SendMessageW(b, BM_GETCHECK, 0, 0));
  EXPECT_EQ(BST_CHECKED, SendMessageW(c, BM_GETCHECK, 0, 0)) << "another group";
  // B was created without WS_TABSTOP; the style follows the checked button, so that Tab enters the
  // group there.
  EXPECT_TRUE(GetWindowLongW(b, GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLongW(a, GWL_STYLE) & WS_TABSTOP);
}

TEST(ButtonTest, OwnerDrawButtonIsPaintedByItsParentWithItsState) {
  ControlHost host;
  host.draw = [](const DRAWITEMSTRUCT& item) {
    HBRUSH brush = CreateSolidBrush((item.itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 0, 255));
    RECT r = item.rcItem;
    // Leaves a border of 2 pixels undrawn: the item starts at 20 and the brush at 22, so host
    // pixel (21,21) still shows the button face.
    InflateRect(&r, -2, -2);
    FillRect(item.hDC, &r, brush);
    DeleteObject(brush);
  };
  HWND button = host.Add(WC_BUTTON, L"", BS_OWNERDRAW, 9, RECT{20, 20, 80, 60});
  EXPECT_EQ(0x0000FFu, host.Pixel(50, 40));
  EXPECT_EQ(Rgb(GetSysColor(COLOR_BTNFACE)), host.Pixel(21, 21)) << "face outside what the parent drew";

  InjectMouse(WM_LBUTTONDOWN, ControlHost::At(button, 10, 10));
  // Pixel pumps before it reads, so the press and the repaint it causes are done by now.
  EXPECT_EQ(0xFF0000u, host.Pixel(50, 40));
  auto draws = host.Take();
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(static_cast<UINT>(WM_DRAWITEM), draws.back().msg);
  EXPECT_EQ(static_cast<UINT>(ODS_SELECTED | ODS_FOCUS), draws.back().code);

  InjectMouse(WM_LBUTTONUP, ControlHost::At(button, 10, 10));
  EXPECT_EQ(0x0000FFu, host.Pixel(50, 40));
  bool clicked = false;
  for (const Notification& n : host.Take()) clicked |= n.msg == WM_COMMAND && n.code == BN_CLICKED && n.id == 9;
  EXPECT_TRUE(clicked);
}

TEST(ButtonTest, DefaultLookHasAFaceRaisedEdgesAndText) {
  ControlHost host;
  HWND push = host.Add(WC_BUTTON, L"OK", BS_DEFPUSHBUTTON, 1, RECT{10, 10, 90, 40});
  HWND check = host.Add(WC_BUTTON, L"Check", BS_AUTOCHECKBOX, 2, RECT{10, 50, 110, 70});
  (void)push;
  // The button spans x from 10 to 89: the frame takes the outermost column, so the raised edge is
  // at 11 and the shadow at 88.
  EXPECT_EQ(Rgb(GetSysColor(COLOR_WINDOWFRAME)), host.Pixel(10, 10)) << "default button frame";
  EXPECT_EQ(Rgb(GetSysColor(COLOR_3DLIGHT)), host.Pixel(11, 20)) << "raised outer edge";
  EXPECT_EQ(Rgb(GetSysColor(COLOR_3DDKSHADOW)), host.Pixel(88, 20)) << "shadow";
  // Counts dark pixels in the middle of the button instead of comparing a picture, since the exact
  // glyph shapes depend on the font.
  int dark = 0;
  for (int x = 30; x < 70; ++x)
    for (int y = 15; y < 35; ++y) dark += Dark(host.Pixel(x, y)) ? 1 : 0;
  EXPECT_GT(dark, 10) << "the label";

  // The check box's square is white until pressed; a tick appears once checked.
  EXPECT_EQ(Rgb(GetSysColor(COLOR_WINDOW)), host.Pixel(16, 60));
  host.Click(check, 5, 10);
  int tick = 0;
  for (int x = 12; x < 22; ++x)
    for (int y = 55; y < 65; ++y) tick += host.Pixel(x, y) == Rgb(GetSysColor(COLOR_WINDOWTEXT)) ? 1 : 0;
  EXPECT_GT(tick, 8);
}

TEST(ButtonTest, DestroyingAButtonWhileItHasTheCaptureReleasesIt) {
  ControlHost host;
  HWND button = host.Add(WC_BUTTON, L"X", BS_PUSHBUTTON, 4, RECT{10, 10, 60, 30});
  InjectMouse(WM_LBUTTONDOWN, ControlHost::At(button, 5, 5));
  ControlHost::Pump();
  ASSERT_EQ(button, GetCapture());
  DestroyWindow(button);
  EXPECT_EQ(nullptr, GetCapture());
  // The release lands where the button used to be; an empty record shows that the interrupted
  // press gave no BN_CLICKED.
  InjectMouse(WM_LBUTTONUP, ControlHost::At(button, 5, 5));
  ControlHost::Pump();
  EXPECT_TRUE(host.Take().empty());
}
