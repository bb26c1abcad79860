// Accelerator tables turning keys into commands, as a program's message loop uses them.
#include <User/InputInjection.h>
#include <gtest/gtest.h>

#include "MessageLog.h"

namespace {
// Bit flags, so that a case can combine them, as in Ctrl | Shift.
enum Mod { None = 0, Ctrl = 1, Shift = 2, Alt = 4 };

// Queues a full keystroke with the modifiers down around the key and released in reverse order.
// Nothing is delivered here; the key state builds up as the caller's loop retrieves the messages.
void Press(int mods, UINT vk) {
  if (mods & Ctrl) InjectKey(VK_CONTROL, true);
  if (mods & Shift) InjectKey(VK_SHIFT, true);
  if (mods & Alt) InjectKey(VK_MENU, true);
  InjectKey(vk, true);
  InjectKey(vk, false);
  if (mods & Alt) InjectKey(VK_MENU, false);
  if (mods & Shift) InjectKey(VK_SHIFT, false);
  if (mods & Ctrl) InjectKey(VK_CONTROL, false);
}
}  // namespace

TEST(MenuAccelerators, KeysBecomeCommandsExceptForDisabledMenuItems) {
  RegisterLoggingClass(L"McAccelFrame");
  HMENU bar = CreateMenu(), file = CreatePopupMenu(), edit = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 32777, L"&New project\tCtrl+N");
  AppendMenuW(edit, MF_STRING | MF_GRAYED, 57643, L"&Undo\tCtrl+Z");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");
  // The frame owns the bar and, through it, both popups, so destroying the frame at the end frees
  // the menus as well.
  HWND frame = CreateWindowExW(0, L"McAccelFrame", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                               bar, nullptr, nullptr);
  HWND child = CreateWindowExW(0, L"McAccelFrame", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame, nullptr, nullptr,
                               nullptr);
  HACCEL table = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(135));
  ASSERT_NE(nullptr, table);
  SetFocus(child);  // keys go to a control; the commands to the main window
  Pump();
  MessageLog::Get().Take();

  struct Case {
    const char* name;
    int mods;
    UINT key;
    UINT command;  // 0: none
    // How many messages the accelerator table consumed. A grey item counts 1 with command 0: the
    // key is used up but nothing is sent.
    int translated;
  };
  const Case cases[] = {
      {"Ctrl+N", Ctrl, 'N', 32777, 1},
      {"Ctrl+Z of a grey item is swallowed", Ctrl, 'Z', 0, 1},
      {"Ctrl+Y has no menu item", Ctrl, 'Y', 57644, 1},
      {"Alt+F4", Alt, VK_F4, 32771, 1},
      {"Ctrl+0", Ctrl, '0', 32792, 1},
      {"Shift+Del", Shift, VK_DELETE, 100, 1},
      {"F1", None, VK_F1, 101, 1},
      {"a character entry", None, 'Q', 200, 1},
      {"N alone", None, 'N', 0, 0},
      {"Ctrl+Shift+N needs its own entry", Ctrl | Shift, 'N', 0, 0},
      {"Ctrl+Alt+N too", Ctrl | Alt, 'N', 0, 0},
  };
  for (const Case& c : cases) {
    Press(c.mods, c.key);
    int translated = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A consumed message must skip the two calls below, or the control would get the key as
      // well. For 'Q' the key down is not consumed; TranslateMessage turns it into a WM_CHAR, and
      // that one matches on a later pass.
      if (TranslateAcceleratorW(frame, table, &msg)) {
        ++translated;
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    EXPECT_EQ(c.translated, translated) << c.name;
    std::vector<UINT> before;
    UINT command = 0;
    bool keyReachedChild = false;
    for (const Logged& l : MessageLog::Get().Take()) {
      if (l.hwnd == frame && l.msg == WM_COMMAND) {
        command = LOWORD(l.wParam);
        // A high word of 1 marks a command from an accelerator; a menu choice has 0.
        EXPECT_EQ(1, HIWORD(l.wParam)) << c.name;
      }
      // Collected only until the command arrives, which shows that the frame could update its
      // menus before the item's state was judged.
      if (l.hwnd == frame && (l.msg == WM_INITMENU || l.msg == WM_INITMENUPOPUP) && !command) before.push_back(l.msg);
      // With Alt held the key may come as WM_SYSKEYDOWN. Comparing with the case's key leaves out
      // the modifiers' own messages.
      if (l.hwnd == child && (l.msg == WM_KEYDOWN || l.msg == WM_SYSKEYDOWN) && l.wParam == c.key) keyReachedChild = true;
    }
    EXPECT_EQ(c.command, command) << c.name;
    // A character entry takes the WM_CHAR; the key itself still reaches the control.
    EXPECT_EQ(c.translated == 0 || c.key == 'Q', keyReachedChild) << c.name;
    // Among the 'N' cases only Ctrl+N has a command, and its item sits in the File popup, so one
    // WM_INITMENU and one WM_INITMENUPOPUP are expected.
    if (c.key == 'N' && c.command) EXPECT_EQ((std::vector<UINT>{WM_INITMENU, WM_INITMENUPOPUP}), before);
  }

  MSG keyUp{frame, WM_KEYUP, 'N', 0};
  // Key releases are not translated, even for a key that is in the table.
  EXPECT_EQ(0, TranslateAcceleratorW(frame, table, &keyUp));
  // A handle that names no table yields 0 as well.
  EXPECT_EQ(0, TranslateAcceleratorW(frame, reinterpret_cast<HACCEL>(0x77), &keyUp));
  ACCEL own[] = {{FVIRTKEY | FCONTROL, 'K', 9}};
  HACCEL made = CreateAcceleratorTableW(own, 1);
  ASSERT_NE(nullptr, made);
  // A table needs at least one entry.
  EXPECT_EQ(nullptr, CreateAcceleratorTableW(own, 0));
  ACCEL back[2] = {};
  // There is room for two entries, but the result is the number copied, which is 1 here.
  EXPECT_EQ(1, CopyAcceleratorTableW(made, back, 2));
  EXPECT_EQ(9, back[0].cmd);
  DestroyAcceleratorTable(made);
  DestroyAcceleratorTable(table);
  DestroyWindow(frame);
}
