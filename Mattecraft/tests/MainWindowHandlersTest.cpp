// The main window's handlers on a window of its own, before any renderer, settings or pane exists:
// the minimum size it asks for, and the answers of the private messages when there is nothing to act on.
#include <gtest/gtest.h>

#include <Capturing/DSFilterGraphBase.h>
#include <PaneMessages.h>
#include <Rendering/Rendering.h>
#include <SkinControls/OwnerMessages.h>

#include "MattecraftDlg.h"
#include "Resource.h"

namespace {

class MainWindowHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog_.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP | WS_THICKFRAME, 0, 0, 400, 300, nullptr,
                                 nullptr));
    window_ = dialog_.GetSafeHwnd();
  }
  void TearDown() override { dialog_.DestroyWindow(); }
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) { return ::SendMessageW(window_, message, wParam, lParam); }
  HWND window_ = nullptr;
  CMattecraftDlg dialog_;
};

TEST_F(MainWindowHandlers, AsksForAMinimumOf930By540) {
  MINMAXINFO info{};
  info.ptMinTrackSize = {100, 100};
  Send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(930, info.ptMinTrackSize.x);
  EXPECT_EQ(540, info.ptMinTrackSize.y);
  // The platform keeps a resizable window at that minimum when it is made smaller.
  ::SetWindowPos(window_, nullptr, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER);
  RECT r{};
  ::GetWindowRect(window_, &r);
  EXPECT_EQ(930, r.right - r.left);
  EXPECT_EQ(540, r.bottom - r.top);
}

// A pointer that is no pane of the task bar is never followed: the message is refused.
TEST_F(MainWindowHandlers, PrivateMessagesWithoutRendererOrPanesAnswerAndChangeNothing) {
  char path[] = "/nowhere/clip.mp4";
  wchar_t name[] = L"VideoASource";
  INT size[2] = {1280, 720};
  const WPARAM strangerPane = 0x1234;  // not a pane: dereferencing it would crash
  struct Row {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT expected;
  } rows[] = {
      {WM_SOURCE_FILE_SELECTED, strangerPane, reinterpret_cast<LPARAM>(path), 0},
      {WM_SOURCE_FILE_SELECTED, 0, reinterpret_cast<LPARAM>(path), 0},
      {WM_SOURCE_CROP_CHANGED, strangerPane, 0, 0},
      {WM_SOURCE_VOLUME_CHANGED, strangerPane, MAKELPARAM(176, 50), 0},
      {WM_KEY_SETTINGS_CHANGED, 0, 0, 1},
      {WM_MATTE_SETTINGS_CHANGED, 0, 0, 1},
      {WM_SHADOW_SETTINGS_CHANGED, 0, 0, 1},
      {WM_COLOR_CORRECTION_CHANGED, 0, 0, 1},
      {WM_OBJECT_VISIBILITY_CHANGED, reinterpret_cast<WPARAM>(name), 0, 0},
      {WM_ADD_SCENE_OBJECT, 0, reinterpret_cast<LPARAM>(L"/nowhere/desk.mesh"), 0},
      {WM_REMOVE_SCENE_OBJECT, 0, reinterpret_cast<LPARAM>(name), 0},
      {WM_OUTPUT_FILE_CHANGED, 0, reinterpret_cast<LPARAM>(path), 0},
      {WM_OUTPUT_SIZE_CHANGED, 0, reinterpret_cast<LPARAM>(size), 0},
      {WM_SHOW_OUTPUT_OPTIONS, 0, 7, 1},  // Matroska has no options dialog
      {WM_PANE_TOGGLED, 0, 1, 0},
      {WM_GRAPH_NOTIFY, 0, 0x5678, 1},
      {WM_RENDER_SIZE_CHANGED, 640, 480, 1},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.expected, Send(row.message, row.wParam, row.lParam)) << "message " << row.message;
}

}  // namespace
