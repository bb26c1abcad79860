// The caret: created hidden, shown and hidden by count, drawn inverted, blinking, moved, and gone
// with its window.
#include <User/WindowSurface.h>
#include <Win32/TimeApi.h>
#include <gtest/gtest.h>

#include <thread>

#include "MessageLog.h"

namespace {
COLORREF Pixel(HWND top, int x, int y) {
  QRgb c = WindowSurface(top)->Picture().pixel(x, y);
  return RGB(qRed(c), qGreen(c), qBlue(c));
}
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
}  // namespace

class CaretTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLoggingClass(L"McCaretHost", 0, GetSysColorBrush(COLOR_WINDOW));
    hwnd_ = CreateWindowExW(0, L"McCaretHost", L"", WS_POPUP | WS_VISIBLE, 50, 50, 100, 60, nullptr, nullptr,
                            nullptr, nullptr);
    UpdateWindow(hwnd_);
    Pump();
  }
  void TearDown() override {
    DestroyCaret();
    SetCaretBlinkTime(530);
    DestroyWindow(hwnd_);
  }
  // Dispatches messages (the blink timer's among them) until the pixel has the colour; bounded.
  bool WaitFor(int x, int y, COLORREF color) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 3000) {
      if (Pixel(hwnd_, x, y) == color) return true;
      MSG msg;
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      else WaitMessage();
    }
    return false;
  }
  HWND hwnd_;
};

TEST_F(CaretTest, ShowAndHideCountAndTheCaretIsDrawnInverted) {
  ASSERT_TRUE(CreateCaret(hwnd_, nullptr, 2, 12));
  ASSERT_TRUE(SetCaretPos(10, 5));
  EXPECT_EQ(kWhite, Pixel(hwnd_, 10, 5));  // created hidden
  struct Step {
    const char* name;
    BOOL (*call)(HWND);
    COLORREF expected;
  };
  const Step steps[] = {
      {"show", ShowCaret, kBlack},     {"hide", HideCaret, kWhite},  {"hide twice", HideCaret, kWhite},
      {"one show owed", ShowCaret, kWhite}, {"shown again", ShowCaret, kBlack}, {"shows do not pile up", ShowCaret, kBlack},
      {"hidden at once", HideCaret, kWhite},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(s.call(hwnd_)) << s.name;
    EXPECT_EQ(s.expected, Pixel(hwnd_, 10, 5)) << s.name;
    EXPECT_EQ(s.expected, Pixel(hwnd_, 11, 16)) << s.name;
    EXPECT_EQ(kWhite, Pixel(hwnd_, 12, 5)) << s.name;  // two pixels wide
  }
  ASSERT_TRUE(ShowCaret(nullptr));
  // Moving takes it off the old place.
  ASSERT_TRUE(SetCaretPos(30, 20));
  EXPECT_EQ(kWhite, Pixel(hwnd_, 10, 5));
  EXPECT_EQ(kBlack, Pixel(hwnd_, 30, 20));
  POINT pos;
  ASSERT_TRUE(GetCaretPos(&pos));
  EXPECT_EQ(30, pos.x);
  EXPECT_EQ(20, pos.y);
  // A repaint of the window does not leave it inverted twice or lost.
  InvalidateRect(hwnd_, nullptr, TRUE);
  UpdateWindow(hwnd_);
  EXPECT_EQ(kBlack, Pixel(hwnd_, 30, 20));
  // Scrolling moves the pixels but not the caret.
  ScrollWindow(hwnd_, 0, 10, nullptr, nullptr);
  UpdateWindow(hwnd_);
  EXPECT_EQ(kWhite, Pixel(hwnd_, 30, 40));  // the caret covers rows 20 to 31
  EXPECT_EQ(kBlack, Pixel(hwnd_, 30, 20));
  // Another window's handle does not move it.
  EXPECT_FALSE(HideCaret(reinterpret_cast<HWND>(0x1234)));
  ASSERT_TRUE(DestroyCaret());
  EXPECT_EQ(kWhite, Pixel(hwnd_, 30, 20));
  EXPECT_FALSE(ShowCaret(hwnd_));
  EXPECT_FALSE(DestroyCaret());
}

TEST_F(CaretTest, BlinksWithTheBlinkTime) {
  EXPECT_EQ(530u, GetCaretBlinkTime());
  ASSERT_TRUE(SetCaretBlinkTime(40));
  EXPECT_EQ(40u, GetCaretBlinkTime());
  ASSERT_TRUE(CreateCaret(hwnd_, nullptr, 1, 10));
  ASSERT_TRUE(ShowCaret(hwnd_));
  EXPECT_EQ(kBlack, Pixel(hwnd_, 0, 0));
  EXPECT_TRUE(WaitFor(0, 0, kWhite));
  EXPECT_TRUE(WaitFor(0, 0, kBlack));
  // Hidden, it stops blinking and stays off.
  ASSERT_TRUE(HideCaret(hwnd_));
  MSG msg;
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 200)
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(kWhite, Pixel(hwnd_, 0, 0));
}

TEST_F(CaretTest, GreyAndBitmapCaretsAndTheCaretsOwner) {
  ASSERT_TRUE(CreateCaret(hwnd_, reinterpret_cast<HBITMAP>(1), 3, 3));
  ASSERT_TRUE(ShowCaret(hwnd_));
  EXPECT_EQ(RGB(127, 127, 127), Pixel(hwnd_, 1, 1));
  // A new caret replaces the thread's caret, taking the old one off the screen.
  HBITMAP shape = CreateBitmap(4, 2, 1, 32, nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, shape);
  RECT all{0, 0, 4, 2};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetPixel(memory, 0, 0, RGB(0, 0, 0));
  SelectObject(memory, old);
  DeleteDC(memory);
  ASSERT_TRUE(CreateCaret(hwnd_, shape, 0, 0));
  EXPECT_EQ(kWhite, Pixel(hwnd_, 1, 1));
  ASSERT_TRUE(ShowCaret(hwnd_));
  EXPECT_EQ(kWhite, Pixel(hwnd_, 0, 0));  // white XOR black pixel of the shape... stays white
  EXPECT_EQ(kBlack, Pixel(hwnd_, 3, 1));  // white XOR white
  EXPECT_EQ(kWhite, Pixel(hwnd_, 4, 1));  // outside the shape
  DestroyCaret();
  DeleteObject(shape);

  // Only the window's own thread may give it a caret; the caret goes with its window.
  BOOL fromOther = TRUE;
  std::thread([&] { fromOther = CreateCaret(hwnd_, nullptr, 1, 1); }).join();
  EXPECT_FALSE(fromOther);
  HWND child = CreateWindowExW(0, L"McCaretHost", L"", WS_CHILD | WS_VISIBLE, 50, 10, 20, 20, hwnd_, nullptr, nullptr,
                               nullptr);
  ASSERT_TRUE(CreateCaret(child, nullptr, 2, 2));
  ASSERT_TRUE(ShowCaret(child));
  DestroyWindow(child);
  POINT pos;
  EXPECT_FALSE(GetCaretPos(&pos));
  EXPECT_FALSE(ShowCaret(nullptr));
}
