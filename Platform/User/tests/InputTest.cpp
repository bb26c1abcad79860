/*
 * Drives mouse and key input through the message queue and checks which window gets each message,
 * in what order and with what state. Injecting only queues the input, so a test injects, runs Pump
 * or its own PeekMessageW loop, and then reads what the window procedures recorded in the shared
 * MessageLog. Reading the log with Take also empties it, which is why setup messages are taken and
 * dropped before the part under test. Handlers placed in the log let a window react while a
 * message is being delivered, for example by capturing the mouse.
 */
#include <User/InputInjection.h>
#include <gtest/gtest.h>

#include "MessageLog.h"

namespace {
// One row of the routing table: the input is injected in order, and expected lists the arrivals
// across all three windows in a single sequence, so the order between windows is checked too.
struct Case {
  const char* name;
  std::vector<std::pair<UINT, POINT>> input;  // mouse messages at screen points
  std::vector<std::pair<int, UINT>> expected; // 0 = top, 1 = left child, 2 = right child
};

// The messages Seen keeps. Others that accompany mouse input, such as WM_SETCURSOR, are left out
// so that the expected lists stay short.
const std::vector<UINT> kMouse{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                               WM_RBUTTONUP, WM_MOUSELEAVE, WM_MOUSEWHEEL, WM_CAPTURECHANGED};
}  // namespace

class InputTest : public ::testing::Test {
 protected:
  // On screen the top window covers x 100-300 and y 100-200, the left child 110-160 both ways, and
  // the right child x 200-250 and y 110-160. So (120,120) hits the left child, (220,120) the right
  // one, and (180,180) only the top window's background.
  void SetUp() override {
    RegisterLoggingClass(L"McInput");
    top_ = CreateWindowExW(0, L"McInput", L"", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, nullptr, nullptr,
                           nullptr);
    left_ = CreateWindowExW(0, L"McInput", L"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top_, nullptr, nullptr, nullptr);
    right_ = CreateWindowExW(0, L"McInput", L"", WS_CHILD | WS_VISIBLE, 100, 10, 50, 50, top_, nullptr, nullptr,
                             nullptr);
    // Creation and activation messages have to be delivered before the log is emptied, or they
    // would show up in the first check.
    Pump();
    MessageLog::Get().handlers.clear();
    MessageLog::Get().Take();
  }
  // Handlers go first, because destroying the windows sends more messages and a handler may refer
  // to locals of a test that has already ended.
  void TearDown() override {
    MessageLog::Get().handlers.clear();
    DestroyWindow(top_);
  }
  HWND Index(int i) const { return i == 0 ? top_ : i == 1 ? left_ : right_; }
  // Turns the log into pairs of window index and message, in arrival order. It consumes the log,
  // so a second call returns only what came later; messages to windows other than the three are
  // dropped.
  std::vector<std::pair<int, UINT>> Seen() {
    std::vector<std::pair<int, UINT>> out;
    for (const Logged& l : MessageLog::Get().Take()) {
      if (std::find(kMouse.begin(), kMouse.end(), l.msg) == kMouse.end()) continue;
      for (int i = 0; i < 3; ++i)
        if (l.hwnd == Index(i)) out.push_back({i, l.msg});
    }
    return out;
  }
  HWND top_, left_, right_;
};

TEST_F(InputTest, MouseSequencesReachTheWindowsWindowsWouldPick) {
  const std::vector<Case> cases = {
      {"click", {{WM_LBUTTONDOWN, {120, 120}}, {WM_LBUTTONUP, {120, 120}}}, {{1, WM_LBUTTONDOWN}, {1, WM_LBUTTONUP}}},
      {"double click",
       {{WM_LBUTTONDOWN, {220, 120}}, {WM_LBUTTONUP, {220, 120}}, {WM_LBUTTONDOWN, {220, 120}}, {WM_LBUTTONUP, {220, 120}}},
       {{2, WM_LBUTTONDOWN}, {2, WM_LBUTTONUP}, {2, WM_LBUTTONDBLCLK}, {2, WM_LBUTTONUP}}},
      {"background", {{WM_RBUTTONDOWN, {180, 180}}, {WM_RBUTTONUP, {180, 180}}}, {{0, WM_RBUTTONDOWN}, {0, WM_RBUTTONUP}}},
      {"outside every window", {{WM_LBUTTONDOWN, {5, 5}}}, {}},
  };
  for (const Case& c : cases) {
    // The whole sequence is queued before anything is taken, so the second press of the double
    // click is recognised from queued input.
    for (auto& [message, point] : c.input) InjectMouse(message, point);
    Pump();
    EXPECT_EQ(c.expected, Seen()) << c.name;
    InjectMouse(WM_MOUSEMOVE, POINT{0, 0});  // forget the last click
    Pump();
    // Discards what the move left in the log, so that the next case starts empty.
    Seen();
  }
}

TEST_F(InputTest, CaptureKeepsTheMouseAndTrackingReportsTheLeave) {
  // Drag with capture: the left child keeps getting the mouse outside itself until it lets go.
  MessageLog::Get().handlers[WM_LBUTTONDOWN] = [](HWND hwnd, WPARAM, LPARAM) -> LRESULT {
    // Capture is taken while the press is being handled, so the move to (230,130), which lies over
    // the right child, still goes to the left one.
    SetCapture(hwnd);
    return 0;
  };
  MessageLog::Get().handlers[WM_LBUTTONUP] = [](HWND, WPARAM, LPARAM) -> LRESULT {
    // Releasing inside the handler sends WM_CAPTURECHANGED at once, which is why it follows
    // WM_LBUTTONUP in the expected list.
    ReleaseCapture();
    return 0;
  };
  InjectMouse(WM_LBUTTONDOWN, POINT{120, 120});
  Pump();
  InjectMouse(WM_MOUSEMOVE, POINT{230, 130});
  Pump();
  InjectMouse(WM_LBUTTONUP, POINT{230, 130});
  Pump();
  auto drag = Seen();
  std::vector<std::pair<int, UINT>> expected{
      {1, WM_LBUTTONDOWN}, {1, WM_MOUSEMOVE}, {1, WM_LBUTTONUP}, {1, WM_CAPTURECHANGED}};
  EXPECT_EQ(expected, drag);
  MessageLog::Get().handlers.clear();
  EXPECT_EQ(nullptr, GetCapture());

  // Leave: tracking on the right child ends with WM_MOUSELEAVE once the mouse moves to the left child.
  InjectMouse(WM_MOUSEMOVE, POINT{220, 120});
  Pump();
  // Tracking is requested only after a move has put the pointer over the right child; asking for a
  // leave while the pointer is elsewhere would report it immediately.
  TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, right_, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&track));
  InjectMouse(WM_MOUSEMOVE, POINT{221, 121});
  InjectMouse(WM_MOUSEMOVE, POINT{120, 120});
  Pump();
  // The first entry is the move to (220,120) made before tracking began, as the log was not read
  // in between. The leave must come before the left child's own move.
  EXPECT_EQ((std::vector<std::pair<int, UINT>>{{2, WM_MOUSEMOVE}, {2, WM_MOUSEMOVE}, {2, WM_MOUSELEAVE}, {1, WM_MOUSEMOVE}}),
            Seen());
  LPARAM lastMove = 0;
  InjectMouse(WM_MOUSEMOVE, POINT{125, 127});
  Pump();
  for (const Logged& l : MessageLog::Get().Take())
    if (l.msg == WM_MOUSEMOVE) lastMove = l.lParam;
  // The left child's client origin is at screen (110,110), so (125,127) becomes (15,17).
  EXPECT_EQ(MAKELPARAM(15, 17), lastMove);  // client coordinates of the left child
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(125, cursor.x);
}

// A click injected before a box came up and taken after it goes where the window system finds the pointer
// as the click is taken: into the box over the point, never to the window the box disabled behind it;
// and a release injected before the press was taken follows the capture the press made.
TEST_F(InputTest, ThePointerIsFollowedAsTheClickIsTaken) {
  InjectMouse(WM_LBUTTONDOWN, POINT{120, 120});
  InjectMouse(WM_LBUTTONUP, POINT{120, 120});
  // The box covers x 105-185 and y 105-165, so it lies over (120,120), where the left child was
  // when the click was injected.
  HWND box = CreateWindowExW(0, L"McInput", L"", WS_POPUP | WS_VISIBLE, 105, 105, 80, 60, top_, nullptr, nullptr,
                             nullptr);
  EnableWindow(top_, FALSE);
  Pump();
  // The raw log is used here because Seen knows only the three fixture windows and would drop the
  // box's messages.
  auto log = MessageLog::Get().Take();
  EXPECT_EQ((std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}), MessageLog::Of(log, box, {WM_LBUTTONDOWN, WM_LBUTTONUP}));
  for (HWND behind : {top_, left_})
    EXPECT_TRUE(MessageLog::Of(log, behind, {WM_LBUTTONDOWN, WM_LBUTTONUP}).empty()) << "disabled behind the box";
  // The owner is enabled before its box is destroyed, since a disabled window could not take the
  // activation back.
  EnableWindow(top_, TRUE);
  DestroyWindow(box);
  Pump();
  InjectMouse(WM_MOUSEMOVE, POINT{0, 0});  // forget the click
  Pump();
  Seen();

  // The press opens a drop-down below the point that captures the mouse, before the release is taken.
  HWND list = nullptr;
  MessageLog::Get().handlers[WM_LBUTTONDOWN] = [&](HWND, WPARAM, LPARAM) -> LRESULT {
    // The list covers 200-260 both ways and so does not contain (220,120); only the capture can
    // bring it the release.
    list = CreateWindowExW(0, L"McInput", L"", WS_POPUP | WS_VISIBLE, 200, 200, 60, 60, nullptr, nullptr, nullptr,
                           nullptr);
    SetCapture(list);
    return 0;
  };
  MessageLog::Get().handlers[WM_LBUTTONUP] = [](HWND, WPARAM, LPARAM) -> LRESULT {
    ReleaseCapture();
    return 0;
  };
  InjectMouse(WM_LBUTTONDOWN, POINT{220, 120});
  InjectMouse(WM_LBUTTONUP, POINT{220, 120});
  Pump();
  MessageLog::Get().handlers.clear();
  // Still null if the press never reached a window, in which case the checks below would mean
  // nothing.
  ASSERT_NE(list, nullptr);
  log = MessageLog::Get().Take();
  EXPECT_EQ((std::vector<UINT>{WM_LBUTTONDOWN}), MessageLog::Of(log, right_, {WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ((std::vector<UINT>{WM_LBUTTONUP}), MessageLog::Of(log, list, {WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(nullptr, GetCapture());
  DestroyWindow(list);
  Pump();
}

TEST_F(InputTest, KeysGoToTheFocusWindowAndTheWheelToTheWindowUnderThePointer) {
  SetFocus(left_);
  EXPECT_EQ(left_, GetFocus());
  MessageLog::Get().Take();
  InjectKey(VK_SHIFT, true);
  InjectKey('A', true);
  InjectKey('A', false);
  InjectKey(VK_SHIFT, false);
  InjectMouse(WM_MOUSEWHEEL, POINT{220, 120}, -WHEEL_DELTA);
  std::vector<std::pair<UINT, WPARAM>> keys;
  short wheel = 0;
  MSG msg;
  // A loop of its own instead of Pump, because the test needs the target and parameters of each
  // message as it is retrieved.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Posts WM_CHAR, which is retrieved before the next key input. It therefore sits between the
    // down and the up of 'A', and is a capital because Shift is still held at that point.
    TranslateMessage(&msg);
    // The range spans WM_KEYDOWN, WM_KEYUP and WM_CHAR.
    if (msg.hwnd == left_ && msg.message >= WM_KEYDOWN && msg.message <= WM_CHAR) keys.push_back({msg.message, msg.wParam});
    if (msg.message == WM_MOUSEWHEEL) {
      EXPECT_EQ(right_, msg.hwnd);  // under the pointer, not the focus window
      wheel = GET_WHEEL_DELTA_WPARAM(msg.wParam);
    }
    DispatchMessageW(&msg);
  }
  std::vector<std::pair<UINT, WPARAM>> expected{{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'A'}, {WM_CHAR, L'A'},
                                                {WM_KEYUP, 'A'}, {WM_KEYUP, VK_SHIFT}};
  EXPECT_EQ(expected, keys);
  EXPECT_EQ(-WHEEL_DELTA, wheel);
  EXPECT_EQ(0, GetKeyState(VK_SHIFT) & 0x8000);
  InjectKey(VK_CONTROL, true);
  // The asynchronous state changes on injection, whereas GetKeyState follows the key messages this
  // thread has retrieved.
  EXPECT_NE(0, GetAsyncKeyState(VK_CONTROL) & 0x8000);
  EXPECT_EQ(0, GetKeyState(VK_CONTROL) & 0x8000);  // not until the key message is retrieved
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_NE(0, GetKeyState(VK_CONTROL) & 0x8000);
  // Lets go of Ctrl and takes the message, so that the key does not stay down for later tests.
  InjectKey(VK_CONTROL, false);
  Pump();
  SetFocus(nullptr);
}

// The windows overlap from 550 to 600 both ways: (560,560) lies in both and shows which is in
// front, while (520,520) lies in the back one alone.
TEST(InputZOrderTest, TheFrontTopLevelWindowGetsTheMouse) {
  RegisterLoggingClass(L"McStack");
  HWND back = CreateWindowExW(0, L"McStack", L"", WS_POPUP | WS_VISIBLE, 500, 500, 100, 100, nullptr, nullptr, nullptr,
                              nullptr);
  HWND front = CreateWindowExW(0, L"McStack", L"", WS_POPUP | WS_VISIBLE, 550, 550, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  EXPECT_EQ(front, WindowFromPoint(POINT{560, 560}));
  // The flags make the zero position and size ignored and leave activation alone, so only the
  // stacking order changes.
  SetWindowPos(front, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(back, WindowFromPoint(POINT{560, 560}));
  SetWindowPos(front, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(front, WindowFromPoint(POINT{560, 560}));
  SetWindowPos(front, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetActiveWindow(back);  // activating a window brings it to the front
  EXPECT_EQ(back, WindowFromPoint(POINT{560, 560}));
  EXPECT_EQ(back, WindowFromPoint(POINT{520, 520}));
  DestroyWindow(back);
  DestroyWindow(front);
  Pump();
}

TEST(InputActivationTest, AClickActivatesOnTheWindowsOwnThreadAsItIsTaken) {
  RegisterLoggingClass(L"McActivate");
  HWND a = CreateWindowExW(0, L"McActivate", L"", WS_POPUP | WS_VISIBLE, 700, 100, 50, 50, nullptr, nullptr, nullptr,
                           nullptr);
  HWND b = CreateWindowExW(0, L"McActivate", L"", WS_POPUP | WS_VISIBLE, 800, 100, 50, 50, nullptr, nullptr, nullptr,
                           nullptr);
  SetActiveWindow(a);
  Pump();
  // Drops the messages from activating the first window, so that the log holds only what the click
  // causes.
  MessageLog::Get().Take();
  InjectMouse(WM_LBUTTONDOWN, POINT{810, 110});
  EXPECT_EQ(a, GetActiveWindow());  // injecting only posts
  InjectMouse(WM_LBUTTONUP, POINT{810, 110});
  Pump();
  EXPECT_EQ(b, GetActiveWindow());
  auto log = MessageLog::Get().Take();
  // Activation is settled before the press is delivered. The last WM_SETCURSOR belongs to the
  // release, whose WM_LBUTTONUP is not in the filter.
  EXPECT_EQ((std::vector<UINT>{WM_MOUSEACTIVATE, WM_ACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN, WM_SETCURSOR}),
            MessageLog::Of(log, b, {WM_MOUSEACTIVATE, WM_ACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN}));
  DestroyWindow(a);
  DestroyWindow(b);
  Pump();
}
