/*
 * Runs up-down controls in a ControlHost, sending them messages, clicks and injected keys, then
 * compares positions, buddy text and the notifications the parent gets. One test pairs a control
 * with an edit and follows a number through click, key, refusal and typed text. The other uses
 * bare controls to pin down range order, wrapping and clamping. Each step starts from the position
 * the previous one left, so steps cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include <string>

#include "ControlHost.h"

namespace {
LRESULT Send(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(h, msg, w, l); }

std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[64] = {};
  GetWindowTextW(hwnd, buffer, 64);
  return buffer;
}

// Keeps the order of arrival and drops other messages. For these notifications the id field
// carries the position, which is why the test compares it with 1000.
std::vector<std::pair<UINT, int>> Scrolls(ControlHost& host) {
  std::vector<std::pair<UINT, int>> out;
  for (const Notification& n : host.Take())
    if (n.msg == WM_VSCROLL) out.push_back({n.code, n.id});
  return out;
}
}  // namespace

TEST(UpDownTest, ButtonsAndArrowKeysStepTheBuddysNumber) {
  ControlHost host;
  int deltas = 0;
  bool refuse = false;
  // Captures by reference, so the test can switch refusal on between clicks. The bool becomes 0 or
  // 1, and a nonzero answer to UDN_DELTAPOS cancels the step.
  host.notify = [&](const NMHDR& h) -> LRESULT {
    if (h.code != UDN_DELTAPOS) return 0;
    ++deltas;
    return refuse;
  };
  // Added before the spin control because UDS_AUTOBUDDY picks the window that precedes it in
  // z-order.
  HWND edit = host.Add(WC_EDIT, L"", 0, 1, RECT{10, 10, 110, 30});
  HWND spin = host.Add(UPDOWN_CLASS, L"",
                       UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 2, RECT{0, 0, 16, 20});
  EXPECT_EQ(edit, reinterpret_cast<HWND>(Send(spin, UDM_GETBUDDY)));
  RECT e, s;
  GetWindowRect(edit, &e);
  GetWindowRect(spin, &s);
  EXPECT_EQ(e.right, s.left) << "placed against the buddy's right side";
  EXPECT_EQ(100 - 16, e.right - e.left) << "inside the buddy's old width";

  Send(spin, UDM_SETRANGE32, 0, 1500);
  Send(spin, UDM_SETPOS32, 0, 999);
  EXPECT_EQ(L"999", TextOf(edit));
  // Dropped so that the exact list compared below holds just the click's scrolls.
  host.Take();
  host.Click(spin, 8, 3);  // upper half
  // 999 + 1; the separator appears because UDS_NOTHOUSANDS is not set.
  EXPECT_EQ(L"1,000", TextOf(edit));
  EXPECT_EQ((std::vector<std::pair<UINT, int>>{{SB_THUMBPOSITION, 1000}, {SB_ENDSCROLL, 1000}}), Scrolls(host));
  EXPECT_EQ(edit, GetFocus()) << "the buddy takes the focus";
  host.Settle();

  InjectKey(VK_DOWN, true);
  InjectKey(VK_DOWN, false);
  ControlHost::Pump();
  EXPECT_EQ(L"999", TextOf(edit));
  EXPECT_EQ(2, deltas);

  // The parent can refuse a step.
  refuse = true;
  host.Click(spin, 8, 17);
  EXPECT_EQ(L"999", TextOf(edit));
  refuse = false;

  // What the user typed counts; text that is no number is reported.
  SetWindowTextW(edit, L"1,234");
  // The low word is the position parsed from the text, and a high word of 0 means no error.
  EXPECT_EQ(MAKELONG(1234, 0), Send(spin, UDM_GETPOS));
  SetWindowTextW(edit, L"12a");
  BOOL error = FALSE;
  Send(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
  EXPECT_TRUE(error);
}

TEST(UpDownTest, RangesDirectionAndWrap) {
  ControlHost host;
  HWND plain = host.Add(UPDOWN_CLASS, L"", 0, 1, RECT{10, 10, 26, 30});
  // The low word is the upper end, 0, and the high word the lower end, 100, so stepping up from 50
  // gives 49.
  EXPECT_EQ(MAKELONG(0, 100), Send(plain, UDM_GETRANGE)) << "default range: 100 down to 0";
  Send(plain, UDM_SETPOS, 0, 50);
  host.Click(plain, 8, 3);
  EXPECT_EQ(49, static_cast<short>(LOWORD(Send(plain, UDM_GETPOS)))) << "up moves towards the upper end, 0";

  HWND wrap = host.Add(UPDOWN_CLASS, L"", UDS_WRAP, 2, RECT{40, 10, 56, 30});
  Send(wrap, UDM_SETRANGE, 0, MAKELPARAM(3, 1));  // upper 3, lower 1
  Send(wrap, UDM_SETPOS, 0, 3);
  host.Settle();
  host.Click(wrap, 8, 3);
  // A step up from the upper end, 3, comes round to the lower end, 1.
  EXPECT_EQ(1, LOWORD(Send(wrap, UDM_GETPOS)));
  Send(wrap, UDM_SETPOS, 0, 9);
  EXPECT_EQ(3, LOWORD(Send(wrap, UDM_GETPOS))) << "set positions stay in range";
}
