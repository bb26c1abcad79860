/*
 * Drives edit controls in a host window with injected keys, mouse input and messages, then checks
 * their text, selection, notifications, scroll position and painted pixels. Type turns a compact
 * string into key presses and pumps at the end, so text and selection can be read as soon as it
 * returns. An edit must have the focus before Type is called, by SetFocus or a click, because the
 * injected keys name no target window.
 */
#include <gtest/gtest.h>

#include <string>

#include "ControlHost.h"

namespace {
// Returns at most 255 characters, since the buffer also holds the terminator. The longest text
// read here, 20 numbered lines, stays below 170.
std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[256] = {};
  GetWindowTextW(hwnd, buffer, 256);
  return buffer;
}

// Keys: letters and digits as themselves; '<' left, '>' right, '^' up, '\b' backspace, '\r' return,
// 'S' shift down, 's' shift up, 'C' ctrl down, 'c' ctrl up, 'D' delete.
void Type(const std::string& keys) {
  for (char k : keys) {
    UINT vk = 0;
    switch (k) {
      case '<': vk = VK_LEFT; break;
      case '>': vk = VK_RIGHT; break;
      case '^': vk = VK_UP; break;
      case '\b': vk = VK_BACK; break;
      case '\r': vk = VK_RETURN; break;
      case '~': vk = VK_DELETE; break;
      // '+' and '-' press and release Shift, '[' and ']' do the same for Ctrl. The continue skips
      // the press and release below, so the modifier stays down for the characters that follow:
      // "+<<-" is two Left presses with Shift held.
      case '+': InjectKey(VK_SHIFT, true); continue;
      case '-': InjectKey(VK_SHIFT, false); continue;
      case '[': InjectKey(VK_CONTROL, true); continue;
      case ']': InjectKey(VK_CONTROL, false); continue;
      // The virtual key code of a letter is its upper-case character, so 'a' (97) becomes 65; 97
      // itself would be a numpad key. Digits need no change.
      default: vk = static_cast<UINT>(k >= 'a' && k <= 'z' ? k - 32 : k); break;
    }
    InjectKey(vk, true);
    InjectKey(vk, false);
  }
  ControlHost::Pump();
}

// selFrom and selTo are character offsets in which CR LF counts as two; equal values mean a bare
// caret.
struct Case {
  const char* name;
  DWORD style;
  const wchar_t* initial;
  std::string keys;
  const wchar_t* text;
  DWORD selFrom, selTo;
};
}  // namespace

TEST(EditTest, TypingAndEditingKeysChangeTextAndSelectionAsOnWindows) {
  // In "abcd+<<-x" the caret goes from 4 back to 2 with Shift held, so x replaces "cd" and ends at
  // 3. In "ab\rcd^x" the caret moves up from column 2 of the second line to column 2 of the first,
  // and x goes in there.
  const std::vector<Case> cases = {
      {"typing", 0, L"", "ab1", L"ab1", 3, 3},
      {"backspace", 0, L"", "abc\b", L"ab", 2, 2},
      {"caret moves then inserts", 0, L"", "ac<b", L"abc", 2, 2},
      {"shift selects, typing replaces", 0, L"", "abcd+<<-x", L"abx", 3, 3},
      {"delete forward", 0, L"", "abc<<~", L"ac", 1, 1},
      {"number only refuses letters", ES_NUMBER, L"", "1a2", L"12", 2, 2},
      {"read only", ES_READONLY, L"fixed", "ab\b", L"fixed", 0, 0},
      {"upper case", ES_UPPERCASE, L"", "ab", L"AB", 2, 2},
      {"return ignored by a single line", 0, L"", "a\rb", L"ab", 2, 2},
      {"return in a multi-line edit", ES_MULTILINE | ES_WANTRETURN, L"", "a\rb", L"a\r\nb", 4, 4},
      {"backspace removes CR LF together", ES_MULTILINE | ES_WANTRETURN, L"", "a\r\b", L"a", 1, 1},
      {"up keeps the column", ES_MULTILINE | ES_WANTRETURN, L"", "ab\rcd^x", L"abx\r\ncd", 3, 3},
      {"ctrl A selects all", 0, L"", "ab[a]", L"ab", 0, 2},
  };
  for (const Case& c : cases) {
    // A new host for each case keeps text, focus and selection from carrying over.
    ControlHost host;
    HWND edit = host.Add(WC_EDIT, c.initial, c.style | WS_TABSTOP, 3, RECT{10, 10, 210, 60});
    SetFocus(edit);
    ControlHost::Pump();
    Type(c.keys);
    EXPECT_EQ(std::wstring(c.text), TextOf(edit)) << c.name;
    // 99 is outside the expected offsets, so a message that writes nothing fails the checks.
    DWORD from = 99, to = 99;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(c.selFrom, from) << c.name;
    EXPECT_EQ(c.selTo, to) << c.name;
  }
}

TEST(EditTest, NotificationsAndTheTextLimit) {
  ControlHost host;
  HWND edit = host.Add(WC_EDIT, L"", 0, 4, RECT{10, 10, 210, 30});
  SendMessageW(edit, EM_LIMITTEXT, 3, 0);
  // Drops what was recorded so far, so that the codes below begin with the focus change.
  host.Take();
  SetFocus(edit);
  Type("abcd");
  std::vector<UINT> codes;
  for (const Notification& n : host.Take()) codes.push_back(n.code);
  // Three accepted characters give an EN_UPDATE and EN_CHANGE pair each; the fourth exceeds the
  // limit of 3 and gives EN_MAXTEXT alone.
  const std::vector<UINT> expected{EN_SETFOCUS, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE,
                                   EN_UPDATE,   EN_CHANGE, EN_MAXTEXT};
  EXPECT_EQ(expected, codes);
  EXPECT_EQ(L"abc", TextOf(edit));
  EXPECT_TRUE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
  // Set text is not a user change.
  SetWindowTextW(edit, L"xy");
  EXPECT_FALSE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
}

TEST(EditTest, ClipboardCutCopyPaste) {
  ControlHost host;
  HWND from = host.Add(WC_EDIT, L"hello world", ES_READONLY, 1, RECT{10, 10, 210, 30});
  HWND to = host.Add(WC_EDIT, L"", ES_NUMBER, 2, RECT{10, 40, 210, 60});
  SendMessageW(from, EM_SETSEL, 0, 5);
  SendMessageW(from, WM_CUT, 0, 0);
  EXPECT_EQ(L"hello world", TextOf(from)) << "read-only: cut only copies";
  SendMessageW(from, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"a1b2"));
  // From 0 to -1 selects the whole text, so the copy puts "a1b2" in place of the earlier clipboard
  // content.
  SendMessageW(from, EM_SETSEL, 0, -1);
  SendMessageW(from, WM_COPY, 0, 0);
  SetFocus(to);
  Type("[v]");
  EXPECT_EQ(L"12", TextOf(to)) << "a number edit keeps the digits of what is pasted";
}

TEST(EditTest, MouseClickPlacesTheCaretAndDragSelects) {
  ControlHost host;
  HWND edit = host.Add(WC_EDIT, L"iiiiiiiiii", 0, 1, RECT{10, 10, 210, 30});
  InjectMouse(WM_LBUTTONDOWN, ControlHost::At(edit, 0, 5));
  // x 180 lies past the ten narrow letters, so the drag ends behind the last one, at offset 10.
  InjectMouse(WM_MOUSEMOVE, ControlHost::At(edit, 180, 5));
  ControlHost::Pump();
  EXPECT_EQ(edit, GetCapture());
  InjectMouse(WM_LBUTTONUP, ControlHost::At(edit, 180, 5));
  ControlHost::Pump();
  EXPECT_EQ(nullptr, GetCapture());
  EXPECT_EQ(edit, GetFocus());
  // With null pointers the offsets come back packed in the result, start in the low word and end
  // in the high word.
  EXPECT_EQ(MAKELRESULT(0, 10), SendMessageW(edit, EM_GETSEL, 0, 0));
  // The selection is painted in the highlight colour.
  int highlighted = 0;
  // More than 10 of 50 pixels is enough, so the check does not hang on the exact width of the
  // letters.
  for (int x = 10; x < 60; ++x) highlighted += host.Pixel(x, 11) == Rgb(GetSysColor(COLOR_HIGHLIGHT)) ? 1 : 0;
  EXPECT_GT(highlighted, 10);
  // A click elsewhere removes it.
  host.Settle();
  host.Click(edit, 150, 5);
  EXPECT_EQ(MAKELRESULT(10, 10), SendMessageW(edit, EM_GETSEL, 0, 0));
}

TEST(EditTest, ReadOnlyAsksForStaticColoursAndEditableForEditColours) {
  ControlHost host;
  host.Add(WC_EDIT, L"", 0, 1, RECT{10, 10, 110, 30});
  host.Add(WC_EDIT, L"", ES_READONLY, 2, RECT{10, 40, 110, 60});
  EXPECT_EQ(Rgb(GetSysColor(COLOR_WINDOW)), host.Pixel(100, 20));
  EXPECT_EQ(Rgb(GetSysColor(COLOR_BTNFACE)), host.Pixel(100, 50));
}

TEST(EditTest, MultiLineScrollBarFollowsTheLinesAndScrolls) {
  ControlHost host;
  HWND edit = host.Add(WC_EDIT, L"", ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL, 3, RECT{10, 10, 160, 90});
  HWND single = host.Add(WC_EDIT, L"", WS_VSCROLL, 4, RECT{170, 10, 260, 30});
  SCROLLINFO info{sizeof(info), SIF_ALL};
  EXPECT_FALSE(GetScrollInfo(single, SB_VERT, &info)) << "single-line edits have no bar";
  std::wstring text;
  for (int i = 0; i < 20; ++i) text += L"line " + std::to_wstring(i) + (i < 19 ? L"\r\n" : L"");
  SetWindowTextW(edit, text.c_str());
  host.Pump();
  ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &info));
  EXPECT_EQ(19, info.nMax);
  // The page size depends on the font, so it is only bounded here and later positions are computed
  // from it.
  const int page = static_cast<int>(info.nPage);
  ASSERT_GT(page, 1);
  ASSERT_LT(page, 20);
  EXPECT_EQ(0, info.nPos);

  EXPECT_TRUE(SendMessageW(edit, EM_LINESCROLL, 0, 3));
  EXPECT_EQ(3, SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
  EXPECT_EQ(3, GetScrollPos(edit, SB_VERT));
  const int b = GetSystemMetrics(SM_CXVSCROLL);
  // The edit is 150 by 80, so this is the middle of the square in its lower right corner.
  host.Click(edit, 150 - b / 2, 80 - b / 2);  // down arrow
  EXPECT_EQ(4, SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
  DWORD from = 1, to = 1;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(0u, from) << "the bar does not move the caret";
  InjectMouse(WM_MOUSEWHEEL, ControlHost::At(edit, 20, 20), -WHEEL_DELTA);
  host.Pump();
  // One wheel notch moves three lines, from 4 to 7.
  EXPECT_EQ(7, SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
  SendMessageW(edit, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(20 - page, SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));

  // Typing at the top brings the caret back into view, and the bar with it.
  Type("[");
  // Home has no character in Type, so it is injected while Ctrl is held.
  InjectKey(VK_HOME, true);
  InjectKey(VK_HOME, false);
  Type("]x");
  EXPECT_EQ(0, GetScrollPos(edit, SB_VERT));
  EXPECT_EQ(L"xline 0", TextOf(edit).substr(0, 7));
  // Text stays left of the bar: its track colour shows beside the lines.
  EXPECT_EQ(Rgb(GetSysColor(COLOR_SCROLLBAR)), host.Pixel(10 + 150 - b / 2, 10 + 80 - b - 2));
}
