// The test dialog's pixels, in its own picture and (under an X server) on the screen: face colour,
// label text, and the focus frame of a focused check box.
#include <Gdi/QtGuiThread.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "DialogFixture.h"

namespace {

// The dialog's client area as its own picture holds it, or as the screen shows it.
QImage ClientPicture(HWND dialog, bool fromScreen) {
  RECT window, client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  if (!fromScreen)
    return WindowSurface(dialog)->Picture().copy(origin.x - window.left, origin.y - window.top, client.right,
                                                 client.bottom);
  QImage shot;
  EXPECT_TRUE(WaitScreenPainted(dialog, 10000));
  QtGuiThread::Invoke([&] {
    QCoreApplication::processEvents();
    shot = QGuiApplication::primaryScreen()->grabWindow(0, origin.x, origin.y, client.right, client.bottom).toImage();
  });
  return shot;
}

QRect RectOf(HWND control, HWND dialog) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void CheckPicture(TestDialog& d, bool fromScreen) {
  QImage before = ClientPicture(d.hwnd, fromScreen);
  ASSERT_FALSE(before.isNull());
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  QRgb faceRgb = qRgb(GetRValue(face), GetGValue(face), GetBValue(face));
  RECT client;
  GetClientRect(d.hwnd, &client);
  EXPECT_EQ(faceRgb, before.pixel(client.right - 3, client.bottom / 2) | 0xFF000000);  // empty face
  QRect label = RectOf(d.Item(1000), d.hwnd);
  int dark = 0;
  for (int y = label.top(); y <= label.bottom(); ++y)
    for (int x = label.left(); x <= label.right(); ++x) dark += qGray(before.pixel(x, y)) < 80;
  EXPECT_GT(dark, 15);  // "Name:"

  SendMessageW(d.hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(d.Item(1002)), TRUE);
  d.Pump();
  QImage after = ClientPicture(d.hwnd, fromScreen);
  QRect box = RectOf(d.Item(1002), d.hwnd);
  int changed = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) changed += before.pixel(x, y) != after.pixel(x, y);
  EXPECT_GT(changed, 20);  // the focus frame around "Loop"
}

}  // namespace

TEST(DialogPictureTest, FaceTextAndFocusInTheDialogsPicture) {
  TestDialog d;
  ASSERT_NE(nullptr, d.hwnd);
  CheckPicture(d, false);
}

TEST(DialogScreenshotTest, FaceTextAndFocusOnTheScreen) {
  ASSERT_TRUE(QtGuiThread::Ensure());
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) GTEST_SKIP() << "needs an X server";
  TestDialog d;
  ASSERT_NE(nullptr, d.hwnd);
  CheckPicture(d, true);
}
