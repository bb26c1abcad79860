// A menu bar in a window's frame: geometry, hit-testing and what it paints.
#include <User/WindowSurface.h>
#include <gtest/gtest.h>

#include "MessageLog.h"

namespace {
COLORREF Pixel(HWND top, int x, int y) {
  QRgb c = WindowSurface(top)->Picture().pixel(x, y);
  return RGB(qRed(c), qGreen(c), qBlue(c));
}

// Counts the pixels inside a window rectangle within a distance of a colour (text is antialiased).
int CountNear(HWND top, const RECT& r, COLORREF color, int distance) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      COLORREF c = Pixel(top, x, y);
      n += std::abs(GetRValue(c) - GetRValue(color)) <= distance && std::abs(GetGValue(c) - GetGValue(color)) <= distance &&
           std::abs(GetBValue(c) - GetBValue(color)) <= distance;
    }
  return n;
}
int Dark(HWND top, const RECT& r) { return CountNear(top, r, RGB(0, 0, 0), 60); }
int Grey(HWND top, const RECT& r) { return CountNear(top, r, GetSysColor(COLOR_GRAYTEXT), 20); }
}  // namespace

class MenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLoggingClass(L"McMenuFrame", 0, GetSysColorBrush(COLOR_WINDOW));
    frame_ = CreateWindowExW(0, L"McMenuFrame", L"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                             nullptr, nullptr, nullptr, nullptr);
    bar_ = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 1, L"&Open");
    AppendMenuW(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    AppendMenuW(bar_, MF_STRING, 2, L"&Go");
    AppendMenuW(bar_, MF_STRING | MF_RIGHTJUSTIFY, 3, L"&Help");
    Pump();
    MessageLog::Get().Take();
  }
  void TearDown() override { DestroyWindow(frame_); }
  // A window rectangle of the frame in its own window coordinates.
  RECT InWindow(RECT r) {
    RECT w;
    GetWindowRect(frame_, &w);
    return RECT{r.left - w.left, r.top - w.top, r.right - w.left, r.bottom - w.top};
  }
  HWND frame_;
  HMENU bar_;
};

TEST_F(MenuBarTest, TheClientAreaMakesRoomBelowTheCaption) {
  RECT before;
  GetClientRect(frame_, &before);
  ASSERT_TRUE(SetMenu(frame_, bar_));
  EXPECT_EQ(bar_, GetMenu(frame_));
  RECT after;
  GetClientRect(frame_, &after);
  const int height = GetSystemMetrics(SM_CYMENU);
  EXPECT_EQ(before.bottom - height, after.bottom);
  EXPECT_EQ(before.right, after.right);
  std::vector<Logged> seen = MessageLog::Get().Take();
  auto size = std::find_if(seen.begin(), seen.end(), [&](const Logged& l) { return l.hwnd == frame_ && l.msg == WM_SIZE; });
  ASSERT_NE(seen.end(), size);
  EXPECT_EQ(MAKELPARAM(after.right, after.bottom), size->lParam);
  POINT origin{0, 0};
  ClientToScreen(frame_, &origin);
  EXPECT_EQ(100 + 4 + 22 + height, origin.y);

  // Hit-testing: caption above, menu bar row, client area below.
  struct Probe {
    int y;
    LRESULT hit;
  };
  for (Probe p : {Probe{100 + 4 + 10, HTCAPTION}, Probe{100 + 4 + 22 + 2, HTMENU},
                  Probe{100 + 4 + 22 + height - 1, HTMENU}, Probe{100 + 4 + 22 + height, HTCLIENT}})
    EXPECT_EQ(p.hit, SendMessageW(frame_, WM_NCHITTEST, 0, MAKELPARAM(200, p.y))) << p.y;

  // Items sit in a row from the left; a right-justified one at the right end.
  RECT file, go, help;
  ASSERT_TRUE(GetMenuItemRect(frame_, bar_, 0, &file));
  ASSERT_TRUE(GetMenuItemRect(frame_, bar_, 1, &go));
  ASSERT_TRUE(GetMenuItemRect(frame_, bar_, 2, &help));
  EXPECT_EQ(100 + 4, file.left);
  EXPECT_EQ(100 + 4 + 22, file.top);
  EXPECT_EQ(height, file.bottom - file.top);
  EXPECT_EQ(file.right, go.left);
  EXPECT_EQ(100 + 400 - 4, help.right);
  EXPECT_EQ(1, MenuItemFromPoint(frame_, bar_, POINT{go.left + 1, go.top + 1}));
  EXPECT_EQ(-1, MenuItemFromPoint(frame_, bar_, POINT{go.left + 1, go.bottom + 1}));

  // A child has no menu bar; taking the menu away gives the room back.
  HWND child = CreateWindowExW(0, L"McMenuFrame", L"", WS_CHILD, 0, 0, 10, 10, frame_, nullptr, nullptr, nullptr);
  EXPECT_FALSE(SetMenu(child, bar_));
  ASSERT_TRUE(SetMenu(frame_, nullptr));
  GetClientRect(frame_, &after);
  EXPECT_EQ(before.bottom, after.bottom);
  EXPECT_TRUE(IsMenu(bar_));  // SetMenu does not destroy the menu it replaces
  DestroyMenu(bar_);
}

TEST_F(MenuBarTest, BarPaintsItsItemsAndShowsStateChangesAfterDrawMenuBar) {
  ASSERT_TRUE(SetMenu(frame_, bar_));
  UpdateWindow(frame_);
  RECT go;
  ASSERT_TRUE(GetMenuItemRect(frame_, bar_, 1, &go));
  RECT local = InWindow(go);
  EXPECT_EQ(GetSysColor(30 /* COLOR_MENUBAR */), Pixel(frame_, local.left + 1, local.top + 1));
  EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), Pixel(frame_, 200, 4 + 21));  // the caption stops above the bar
  EXPECT_GT(Dark(frame_, local), 10);

  EnableMenuItem(bar_, 1, MF_BYPOSITION | MF_GRAYED);
  EXPECT_GT(Dark(frame_, local), 10);  // not before DrawMenuBar
  ASSERT_TRUE(DrawMenuBar(frame_));
  EXPECT_EQ(0, Dark(frame_, local));
  EXPECT_GT(Grey(frame_, local), 10);

  HiliteMenuItem(frame_, bar_, 2, MF_BYPOSITION | MF_HILITE);
  RECT help;
  GetMenuItemRect(frame_, bar_, 2, &help);
  RECT h = InWindow(help);
  EXPECT_EQ(GetSysColor(29 /* COLOR_MENUHILIGHT */), Pixel(frame_, h.left + 1, h.top + 1));

  // Removing an item and redrawing clears its place; the right-justified item stays at the right.
  ASSERT_TRUE(RemoveMenu(bar_, 1, MF_BYPOSITION));
  DrawMenuBar(frame_);
  EXPECT_EQ(0, Grey(frame_, local));
  EXPECT_EQ(0, Dark(frame_, local));
  RECT still;
  ASSERT_TRUE(GetMenuItemRect(frame_, bar_, 1, &still));
  EXPECT_EQ(help.right, still.right);
}

TEST_F(MenuBarTest, MenuGoesWithItsWindowAndComesFromCreateWindow) {
  HMENU menu = CreateMenu();
  AppendMenuW(menu, MF_STRING, 5, L"&Item");
  HWND top = CreateWindowExW(0, L"McMenuFrame", L"", WS_POPUP | WS_BORDER, 0, 0, 200, 100, nullptr, menu, nullptr,
                             nullptr);
  EXPECT_EQ(menu, GetMenu(top));
  RECT client;
  GetClientRect(top, &client);
  EXPECT_EQ(100 - 2 - GetSystemMetrics(SM_CYMENU), client.bottom);
  HMENU system = GetSystemMenu(top, FALSE);
  EXPECT_EQ(static_cast<UINT>(MF_DEFAULT), GetMenuState(system, SC_CLOSE, MF_BYCOMMAND) & MF_DEFAULT);
  DestroyWindow(top);
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_FALSE(IsMenu(system));
  EXPECT_TRUE(IsMenu(bar_));
  DestroyMenu(bar_);
}

TEST_F(MenuBarTest, ANarrowWindowWrapsItsBarIntoRows) {
  const int row = GetSystemMetrics(SM_CYMENU);
  for (int i = 0; i < 6; ++i) AppendMenuW(bar_, MF_STRING, 10 + i, L"Longer item");
  ASSERT_TRUE(SetMenu(frame_, bar_));
  RECT client;
  GetClientRect(frame_, &client);
  int rows = (300 - 8 - 22 - client.bottom) / row;
  EXPECT_GE(rows, 2);
  EXPECT_EQ(300 - 8 - 22 - rows * row, client.bottom);
  RECT first, last;
  ASSERT_TRUE(GetMenuItemRect(frame_, bar_, 0, &first));
  ASSERT_TRUE(GetMenuItemRect(frame_, bar_, GetMenuItemCount(bar_) - 1, &last));
  EXPECT_EQ(first.top + (rows - 1) * row, last.top);
  EXPECT_EQ(HTMENU, SendMessageW(frame_, WM_NCHITTEST, 0, MAKELPARAM(last.left + 1, last.top + 1)));

  // Wide enough for one row: the client area grows back when the window does.
  MessageLog::Get().Take();
  SetWindowPos(frame_, nullptr, 0, 0, 1200, 300, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(frame_, &client);
  EXPECT_EQ(300 - 8 - 22 - row, client.bottom);
  // Items taken away and the bar redrawn: fewer rows at the old width.
  SetWindowPos(frame_, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
  for (int i = 0; i < 6; ++i) DeleteMenu(bar_, 10 + i, MF_BYCOMMAND);
  MessageLog::Get().Take();
  ASSERT_TRUE(DrawMenuBar(frame_));
  GetClientRect(frame_, &client);
  EXPECT_EQ(300 - 8 - 22 - row, client.bottom);
  std::vector<Logged> seen = MessageLog::Get().Take();
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const Logged& l) { return l.msg == WM_SIZE; }));
}
