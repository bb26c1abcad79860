// Menu items and their states, and menus and accelerator tables from resources.
#include <User/WinUser.h>
#include <Win32/WinError.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuResource.h"

namespace {
// The flags decide whether item is a position or a command id. Text beyond 127 characters would be
// cut to fit the buffer.
std::wstring Text(HMENU menu, UINT item, UINT flags) {
  wchar_t buffer[128];
  GetMenuStringW(menu, item, buffer, 128, flags);
  return buffer;
}

// File (New 10, Open 11, separator, Recent (A 20, B 21)), Edit (Cut 30)
struct Sample {
  // Attaching a popup hands its ownership to the menu that holds it, so destroying the bar frees
  // the whole tree. A test that removes a popup must destroy it or put it back.
  Sample() {
    bar = CreateMenu();
    file = CreatePopupMenu();
    recent = CreatePopupMenu();
    edit = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 10, L"&New\tCtrl+N");
    AppendMenuW(file, MF_STRING, 11, L"&Open");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(recent, MF_STRING, 20, L"A");
    AppendMenuW(recent, MF_STRING, 21, L"B");
    AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), L"&Recent");
    AppendMenuW(edit, MF_STRING, 30, L"Cu&t");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");
  }
  ~Sample() { DestroyMenu(bar); }
  HMENU bar, file, recent, edit;
};
}  // namespace

// The steps share one menu and build on each other, so their order matters. Item 10 is checked,
// then disabled with the check kept, then unchecked, which answers MF_CHECKED and leaves
// MF_DISABLED.
TEST(MenuItems, StateChangesAnswerThePreviousStateAndReachIntoSubmenus) {
  Sample m;
  struct Step {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture and get the bar as their
    // argument.
    UINT (*apply)(HMENU);
    // The state before the change. A missing item answers -1, which as a UINT is 0xFFFFFFFF; hence
    // the casts.
    UINT answer;
    UINT item;   // GetMenuState of this command on the bar afterwards
    UINT state;
  };
  const Step steps[] = {
      {"grey a nested item", [](HMENU bar) { return static_cast<UINT>(EnableMenuItem(bar, 21, MF_GRAYED)); }, MF_ENABLED, 21,
       MF_GRAYED},
      {"grey it again", [](HMENU bar) { return static_cast<UINT>(EnableMenuItem(bar, 21, MF_BYCOMMAND | MF_GRAYED)); },
       MF_GRAYED, 21, MF_GRAYED},
      {"enable it", [](HMENU bar) { return static_cast<UINT>(EnableMenuItem(bar, 21, MF_ENABLED)); }, MF_GRAYED, 21, 0},
      {"check", [](HMENU bar) { return static_cast<UINT>(CheckMenuItem(bar, 10, MF_CHECKED)); }, MF_UNCHECKED, 10,
       MF_CHECKED},
      {"disable and check stay apart", [](HMENU bar) { return static_cast<UINT>(EnableMenuItem(bar, 10, MF_DISABLED)); },
       MF_ENABLED, 10, MF_CHECKED | MF_DISABLED},
      {"uncheck", [](HMENU bar) { return static_cast<UINT>(CheckMenuItem(bar, 10, MF_UNCHECKED)); }, MF_CHECKED, 10,
       MF_DISABLED},
      {"missing item", [](HMENU bar) { return static_cast<UINT>(EnableMenuItem(bar, 99, MF_GRAYED)); },
       static_cast<UINT>(-1), 99, static_cast<UINT>(-1)},
      {"missing check", [](HMENU bar) { return static_cast<UINT>(CheckMenuItem(bar, 99, MF_CHECKED)); },
       static_cast<UINT>(-1), 99, static_cast<UINT>(-1)},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.answer, s.apply(m.bar)) << s.name;
    EXPECT_EQ(s.state, GetMenuState(m.bar, s.item, MF_BYCOMMAND)) << s.name;
  }
  // By position, a popup item tells its item count in the high byte.
  EXPECT_EQ((2u << 8) | MF_POPUP, GetMenuState(m.file, 3, MF_BYPOSITION));
  EXPECT_EQ(static_cast<UINT>(MF_SEPARATOR), GetMenuState(m.file, 2, MF_BYPOSITION));
  // An item that opens a submenu has no command id to give, so the answer is -1 here too.
  EXPECT_EQ(static_cast<UINT>(-1), GetMenuItemID(m.file, 3));
  EXPECT_EQ(11u, GetMenuItemID(m.file, 1));
  EXPECT_EQ(m.recent, GetSubMenu(m.file, 3));
}

TEST(MenuItems, RemoveKeepsTheSubmenuDeleteAndModifyDestroyIt) {
  Sample m;
  ASSERT_TRUE(RemoveMenu(m.file, 3, MF_BYPOSITION));
  EXPECT_EQ(3, GetMenuItemCount(m.file));
  EXPECT_TRUE(IsMenu(m.recent));  // the caller owns it now
  // Searching by command only reaches submenus still attached, so A can no longer be found from
  // the bar.
  EXPECT_EQ(static_cast<UINT>(-1), GetMenuState(m.bar, 20, MF_BYCOMMAND));
  // Inserting the popup again gives it back to the File menu, so that DeleteMenu below destroys it
  // along with its item.
  EXPECT_TRUE(InsertMenuW(m.file, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(m.recent), L"Again"));
  EXPECT_EQ(L"Again", Text(m.file, 0, MF_BYPOSITION));
  ASSERT_TRUE(DeleteMenu(m.file, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(m.recent));

  // Turning the Edit popup into a plain item discards its submenu, and the handle in m.edit is
  // dead from here on.
  ASSERT_TRUE(ModifyMenuW(m.bar, 1, MF_BYPOSITION | MF_STRING, 40, L"&Plain"));
  EXPECT_FALSE(IsMenu(m.edit));
  EXPECT_EQ(40u, GetMenuItemID(m.bar, 1));
  // Removing by command finds the item in a submenu.
  ASSERT_TRUE(RemoveMenu(m.bar, 11, MF_BYCOMMAND));
  EXPECT_EQ(L"&New\tCtrl+N", Text(m.file, 0, MF_BYPOSITION));
  EXPECT_EQ(L"", Text(m.file, 1, MF_BYPOSITION));  // the separator moved up
  EXPECT_FALSE(RemoveMenu(m.bar, 11, MF_BYCOMMAND));
  // The error code is read straight after the failed call, before another call can replace it.
  EXPECT_EQ(static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND), GetLastError());
  // Inserting before a command places the item in that command's submenu.
  ASSERT_TRUE(InsertMenuW(m.bar, 10, MF_BYCOMMAND | MF_STRING, 9, L"First"));
  // Item 10 lives in File, so the new item lands there in front of it, not on the bar that was
  // passed.
  EXPECT_EQ(9u, GetMenuItemID(m.file, 0));
  // A submenu handle that names no menu is refused instead of being stored.
  EXPECT_FALSE(AppendMenuW(m.bar, MF_POPUP, 0x12345, L"bad submenu"));
}

TEST(MenuItems, ItemInfoCarriesTextsDataAndRadioChecks) {
  Sample m;
  MENUITEMINFOW info{sizeof(info), MIIM_STRING};
  ASSERT_TRUE(GetMenuItemInfoW(m.file, 0, TRUE, &info));
  // "&New\tCtrl+N" counts 4 characters, the tab and 6 more, which makes 11. The terminator is not
  // included, so a buffer for it needs 12.
  EXPECT_EQ(11u, info.cch);  // the length when no buffer is given
  wchar_t small[5];
  info.dwTypeData = small;
  // On the way in cch is the buffer's size with its terminator; on the way out it is the number of
  // characters copied. Five places hold "&New" and the terminator, so 4 comes back. It must be set
  // again before each call that reads text.
  info.cch = 5;
  ASSERT_TRUE(GetMenuItemInfoW(m.file, 0, TRUE, &info));
  EXPECT_STREQ(L"&New", small);
  EXPECT_EQ(4u, info.cch);

  MENUITEMINFOW set{sizeof(set), MIIM_DATA | MIIM_ID | MIIM_STATE};
  set.dwItemData = 0xABCDEF;
  set.wID = 15;
  set.fState = MFS_DEFAULT | MFS_GRAYED;
  // FALSE means the item is found by command id, here in a submenu of the bar. The call also
  // changes that id from 11 to 15, so the query below has to ask for 15.
  ASSERT_TRUE(SetMenuItemInfoW(m.bar, 11, FALSE, &set));
  MENUITEMINFOW get{sizeof(get), MIIM_DATA | MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU};
  ASSERT_TRUE(GetMenuItemInfoW(m.bar, 15, FALSE, &get));
  EXPECT_EQ(0xABCDEFu, get.dwItemData);
  EXPECT_EQ(static_cast<UINT>(MFS_DEFAULT | MFS_GRAYED), get.fState);
  EXPECT_EQ(static_cast<UINT>(MFT_STRING), get.fType);
  EXPECT_EQ(nullptr, get.hSubMenu);
  EXPECT_EQ(1u, GetMenuDefaultItem(m.file, TRUE, 0));

  // Checks 21 and clears the rest of the group from 20 to 21. The next call moves the check to 20,
  // and although it is given the bar it finds the group inside Recent.
  ASSERT_TRUE(CheckMenuRadioItem(m.recent, 20, 21, 21, MF_BYCOMMAND));
  EXPECT_EQ(static_cast<UINT>(MFT_RADIOCHECK | MF_CHECKED), GetMenuState(m.recent, 21, MF_BYCOMMAND));
  ASSERT_TRUE(CheckMenuRadioItem(m.bar, 20, 21, 20, MF_BYCOMMAND));
  EXPECT_EQ(static_cast<UINT>(MFT_RADIOCHECK | MF_CHECKED), GetMenuState(m.recent, 20, MF_BYCOMMAND));
  // Losing the check does not turn the item back into an ordinary one; the radio type stays.
  EXPECT_EQ(static_cast<UINT>(MFT_RADIOCHECK), GetMenuState(m.recent, 21, MF_BYCOMMAND));

  // Inserting by description: a submenu item with text and data, and an old-style MIIM_TYPE text item.
  HMENU extra = CreatePopupMenu();
  wchar_t more[] = L"&More";
  MENUITEMINFOW insert{sizeof(insert), MIIM_STRING | MIIM_SUBMENU | MIIM_DATA | MIIM_ID};
  insert.dwTypeData = more;
  // Once inserted, this popup belongs to the bar and is freed with it by the destructor of Sample.
  insert.hSubMenu = extra;
  insert.dwItemData = 5;
  insert.wID = 99;
  // TRUE means by position: the new item takes place 1 and Edit moves to 2.
  ASSERT_TRUE(InsertMenuItemW(m.bar, 1, TRUE, &insert));
  EXPECT_EQ(extra, GetSubMenu(m.bar, 1));
  EXPECT_EQ(L"&More", Text(m.bar, 1, MF_BYPOSITION));
  wchar_t old[] = L"Old";
  // MIIM_TYPE sets type and text through one flag, where MIIM_FTYPE and MIIM_STRING do it
  // separately.
  MENUITEMINFOW legacy{sizeof(legacy), MIIM_TYPE | MIIM_ID};
  legacy.fType = MFT_STRING;
  legacy.dwTypeData = old;
  legacy.wID = 98;
  ASSERT_TRUE(InsertMenuItemW(extra, 0, TRUE, &legacy));
  EXPECT_EQ(L"Old", Text(m.bar, 98, MF_BYCOMMAND));
  insert.hSubMenu = reinterpret_cast<HMENU>(0x4321);
  // The structure still holds valid text and data, so the refusal can only come from the bad
  // submenu handle.
  EXPECT_FALSE(InsertMenuItemW(m.bar, 0, TRUE, &insert));

  MENUINFO menuInfo{sizeof(menuInfo), MIM_MENUDATA | MIM_STYLE | MIM_APPLYTOSUBMENUS};
  menuInfo.dwMenuData = 77;
  menuInfo.dwStyle = MNS_NOTIFYBYPOS;
  ASSERT_TRUE(SetMenuInfo(m.bar, &menuInfo));
  MENUINFO read{sizeof(read), MIM_MENUDATA | MIM_STYLE};
  // Recent lies two levels below the bar, so this shows that MIM_APPLYTOSUBMENUS goes down the
  // whole tree and not just one level.
  ASSERT_TRUE(GetMenuInfo(m.recent, &read));
  EXPECT_EQ(77u, read.dwMenuData);
  EXPECT_EQ(static_cast<DWORD>(MNS_NOTIFYBYPOS), read.dwStyle);
  EXPECT_FALSE(DestroyMenu(reinterpret_cast<HMENU>(0x1234)));
}

TEST(MenuResources, TextMenuLoadsWithPopupsFlagsAndEscapes) {
  HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(130));
  ASSERT_NE(nullptr, bar);
  ASSERT_EQ(3, GetMenuItemCount(bar));
  EXPECT_EQ(L"&File", Text(bar, 0, MF_BYPOSITION));
  // For a popup the high byte is the number of items in it: one item gives 0x100, together with
  // MF_POPUP 0x110.
  EXPECT_EQ(static_cast<UINT>(MF_POPUP | (1u << 8)), GetMenuState(bar, 2, MF_BYPOSITION));
  MENUITEMINFOW help{sizeof(help), MIIM_FTYPE};
  ASSERT_TRUE(GetMenuItemInfoW(bar, 2, TRUE, &help));
  EXPECT_EQ(static_cast<UINT>(MFT_RIGHTJUSTIFY), help.fType);
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_EQ(7, GetMenuItemCount(file));
  EXPECT_EQ(L"&Load project...\tCtrl+O", Text(file, 32775, MF_BYCOMMAND));
  EXPECT_EQ(static_cast<UINT>(MF_SEPARATOR), GetMenuState(file, 2, MF_BYPOSITION));
  // The lookups by command start at the bar, so they find items at whatever depth the resource
  // puts them.
  EXPECT_EQ(static_cast<UINT>(MF_GRAYED), GetMenuState(bar, 57603, MF_BYCOMMAND));
  EXPECT_EQ(L"One \"quoted\"", Text(bar, 101, MF_BYCOMMAND));
  EXPECT_EQ(static_cast<UINT>(MF_CHECKED), GetMenuState(bar, 101, MF_BYCOMMAND));
  EXPECT_EQ(static_cast<UINT>(MF_CHECKED | MFT_RADIOCHECK), GetMenuState(bar, 102, MF_BYCOMMAND));
  EXPECT_EQ(static_cast<UINT>(MF_DEFAULT), GetMenuState(bar, 57643, MF_BYCOMMAND));
  EXPECT_EQ(static_cast<UINT>(MF_DISABLED), GetMenuState(bar, 57644, MF_BYCOMMAND));
  EXPECT_TRUE(DestroyMenu(bar));

  // Cleared first, so that an error left by an earlier call cannot satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(nullptr, LoadMenuW(nullptr, MAKEINTRESOURCEW(131)));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
  EXPECT_EQ(nullptr, LoadMenuW(nullptr, MAKEINTRESOURCEW(999)));
}

TEST(MenuResources, BadTextNamesTheLine) {
  // Each text is paired with the exact message expected. Lines count from 1, and an id must fit in
  // 16 bits, which is why 70000 is refused with the same message as a missing id.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"popup \"A\"\n  item \"x\" 1\n", "1 popup(s) lack their 'end'"},
      {"end\n", "line 1: 'end' without an open popup"},
      {"popup \"A\"\n  item \"x\"\nend", "line 2: expected the item's id (0 to 65535) after its text"},
      {"popup \"A\"\n  item \"x\" 70000\nend", "line 2: expected the item's id (0 to 65535) after its text"},
      {"popup \"A\n", "line 1: unterminated text"},
      {"popup A\nend", "line 1: expected the item's text in double quotes"},
      {"menu \"A\"", "line 1: expected 'popup', 'item', 'separator' or 'end', found 'menu'"},
      {"item \"x\" 1 greyed", "line 1: unknown option 'greyed'"},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_EQ(nullptr, MenuResource::ParseMenu(text, &error)) << text;
    EXPECT_EQ(message, error) << text;
  }
  std::string error;
  // Covers a leading UTF-8 byte order mark, which must not become part of the first word,
  // non-ASCII text, a hexadecimal id (0x10 is 16), a trailing comment and CR LF line ends.
  HMENU plain = MenuResource::ParseMenu("\xEF\xBB\xBFitem \"\xC3\xA9t\xC3\xA9\" 0x10 # comment\r\nseparator\r\n", &error);
  ASSERT_NE(nullptr, plain) << error;
  EXPECT_EQ(L"\u00e9t\u00e9", Text(plain, 16, MF_BYCOMMAND));
  EXPECT_EQ(2, GetMenuItemCount(plain));
  DestroyMenu(plain);
}

// The template starts with two header words of 0. A popup is then its flags and text, with no id;
// a plain item is flags, id and text. MF_END marks the last item of a level, so M ends File, D
// ends M, and Q ends the bar. Flags, id and text of 0 make the separator.
TEST(MenuResources, BinaryTemplatesLoadIndirectly) {
  // File (Open 1, separator, More (Deep 2)), Quit 3 grayed
  std::vector<WORD> words = {0, 0, MF_POPUP, 'F', 0, 0, 1, 'O', 0, 0, 0, 0, MF_POPUP | MF_END, 'M', 0,
                             MF_END, 2, 'D', 0, MF_END | MF_GRAYED, 3, 'Q', 0};
  HMENU menu = LoadMenuIndirectW(words.data());
  ASSERT_NE(nullptr, menu);
  ASSERT_EQ(2, GetMenuItemCount(menu));
  HMENU file = GetSubMenu(menu, 0);
  ASSERT_EQ(3, GetMenuItemCount(file));
  EXPECT_EQ(static_cast<UINT>(MF_SEPARATOR), GetMenuState(file, 1, MF_BYPOSITION));
  EXPECT_EQ(L"D", Text(menu, 2, MF_BYCOMMAND));
  // MF_END only describes the template's layout and must not show up in the state of the loaded
  // item.
  EXPECT_EQ(static_cast<UINT>(MF_GRAYED), GetMenuState(menu, 3, MF_BYCOMMAND));
  DestroyMenu(menu);

  std::string error;
  // After the 4-byte header come the popup's flags, "F" and its terminator, then an item's flags
  // and only one byte of its id. The size is passed along so that the parser can stop there
  // instead of reading on.
  std::vector<BYTE> truncated = {0, 0, 0, 0, MF_POPUP, 0, 'F', 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(nullptr, MenuResource::ParseTemplate(truncated.data(), truncated.size(), &error));
  EXPECT_EQ("menu template ends before its last item", error);
  // A version word of 1 marks the extended template format, which this parser refuses.
  std::vector<BYTE> extended = {1, 0, 4, 0};
  EXPECT_EQ(nullptr, MenuResource::ParseTemplate(extended.data(), extended.size(), &error));
}

TEST(MenuResources, AcceleratorTextLoadsAsATable) {
  HACCEL table = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(135));
  ASSERT_NE(nullptr, table);
  // Without a buffer the call only counts the entries, and the array below is sized to match.
  ASSERT_EQ(9, CopyAcceleratorTableW(table, nullptr, 0));
  ACCEL entries[9];
  ASSERT_EQ(9, CopyAcceleratorTableW(table, entries, 9));
  const ACCEL expected[] = {
      {FVIRTKEY | FCONTROL, 'Y', 57644}, {FVIRTKEY | FCONTROL, 'Z', 57643}, {FVIRTKEY | FALT, VK_F4, 32771},
      {FVIRTKEY | FCONTROL, 'N', 32777}, {FVIRTKEY | FCONTROL, 'S', 32776}, {FVIRTKEY | FCONTROL, '0', 32792},
      {FVIRTKEY | FSHIFT | FNOINVERT, VK_DELETE, 100}, {FVIRTKEY, VK_F1, 101}, {0, 'q', 200}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(expected[i].fVirt, entries[i].fVirt) << i;
    EXPECT_EQ(expected[i].key, entries[i].key) << i;
    EXPECT_EQ(expected[i].cmd, entries[i].cmd) << i;
  }
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  // The first call ended the handle's life, so a second one has to fail and do no harm.
  EXPECT_FALSE(DestroyAcceleratorTable(table));

  const std::vector<std::pair<std::string, std::string>> bad = {
      {"Ctrl+Q", "line 1: expected a key and a command id"},
      {"Hyper+Q 1", "line 1: unknown modifier 'Hyper'"},
      {"Ctrl+F99 1", "line 1: unknown key 'F99'"},
      {"\n\"ab\" 1", "line 2: a character key is one character in double quotes"},
      {"Ctrl+Q x", "line 1: expected the command id (0 to 65535) after the key"},
  };
  for (const auto& [text, message] : bad) {
    std::vector<ACCEL> parsed;
    std::string error;
    EXPECT_FALSE(MenuResource::ParseAccelerators(text, &parsed, &error)) << text;
    EXPECT_EQ(message, error) << text;
  }
  std::vector<ACCEL> plus;
  // The first plus joins the modifier to the key and the second is the key itself, which is read
  // as VK_ADD. The call also shows that the error pointer may be null when no message is wanted.
  ASSERT_TRUE(MenuResource::ParseAccelerators("Ctrl++ 5", &plus, nullptr));
  EXPECT_EQ(VK_ADD, plus[0].key);
}
