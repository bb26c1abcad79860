/*
 * Opens the start screen modally and acts on it from a callback while it runs. The first test
 * clicks each button, checks the result the dialog ends with and compares the layout with its
 * formula. The second checks that the start-up box shows the preset and keeps a change even when
 * the window is closed without a choice.
 */
#include "CStartScreenDlg.h"
#include "PanesTestSupport.h"

namespace {

TEST(StartScreen, EachButtonEndsWithItsChoiceOverTheLaidOutClientArea) {
  struct Case {
    UINT button;
    INT_PTR result;
  };
  const Case cases[] = {{1257, START_DOWNLOAD_CONTENT}, {1258, START_LOCAL_TUTORIALS}, {1259, START_WEBSITE_TUTORIALS}};
  for (const Case& c : cases) {
    CStartScreenDlg screen;
    CRect client, check, buttons[3];
    CString description;
    INT_PTR result = RunModal(screen, [&](CDialog& d) {
      d.GetClientRect(&client);
      ::GetWindowRect(::GetDlgItem(d.m_hWnd, 1260), &check);
      d.ScreenToClient(&check);
      for (int i = 0; i < 3; ++i) {
        ::GetWindowRect(::GetDlgItem(d.m_hWnd, 1257 + i), &buttons[i]);
        d.ScreenToClient(&buttons[i]);
      }
      if (c.button == 1257) SaveScreenshot(d.m_hWnd, "start_screen");
      Click(::GetDlgItem(d.m_hWnd, static_cast<int>(c.button)));
      return false;
    });
    EXPECT_EQ(c.result, result) << c.button;
    EXPECT_EQ(1, screen.GetShowOnStartup());
    // The buttons share the height left after the gaps and the check box, in whole pixels. With a
    // client height of 400 and a box of 20, f is 280 / 3 = 93, so the buttons span 20 to 113, 133
    // to 226 and 246 to 339, and the box ends at 380.
    const int f = (client.Height() - 60 - check.Height() - 40) / 3;
    EXPECT_EQ(CRect(10, 20, client.Width() - 10, 20 + f), buttons[0]);
    EXPECT_EQ(CRect(10, f + 40, client.Width() - 10, 2 * f + 40), buttons[1]);
    EXPECT_EQ(CRect(10, 2 * f + 60, client.Width() - 10, 3 * f + 60), buttons[2]);
    EXPECT_EQ(20, check.left);
    EXPECT_EQ(client.Height() - 20, check.bottom);
  }
}

TEST(StartScreen, TheBoxShowsThePresetAndItsFlipSurvivesTheCloseBox) {
  CStartScreenDlg screen;
  screen.SetShowOnStartup(0);
  int shown = -1, afterClick = -1;
  INT_PTR result = RunModal(screen, [&](CDialog& d) {
    shown = Checked(d, 1260);
    Click(::GetDlgItem(d.m_hWnd, 1260));
    // Read before the close, because the control is gone once the dialog has ended; afterwards
    // only the dialog object still knows the state.
    afterClick = Checked(d, 1260);
    d.SendMessage(WM_CLOSE, 0, 0);
    return false;
  });
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_EQ(BST_UNCHECKED, shown);
  EXPECT_EQ(BST_CHECKED, afterClick);
  EXPECT_EQ(1, screen.GetShowOnStartup());
}

}  // namespace
