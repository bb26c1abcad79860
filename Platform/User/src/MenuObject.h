// Menus: items with their states, texts and submenus, kept in one table under the window tree's lock.
#pragma once

#include <User/WinUser.h>

#include <QRect>

#include <string>
#include <vector>

struct MenuItem {
  UINT type = MFT_STRING;
  UINT state = 0;
  UINT id = 0;
  HMENU sub = nullptr;
  std::wstring text;
  ULONG_PTR data = 0;
  HBITMAP bitmap = nullptr;
  HBITMAP checked = nullptr;
  HBITMAP unchecked = nullptr;
  QRect rect;  // from the last layout: menu window client coordinates (popups) or window coordinates (bars)

  bool IsSeparator() const { return (type & MFT_SEPARATOR) != 0; }
  bool IsDisabled() const { return (state & (MF_GRAYED | MF_DISABLED)) != 0; }
  // The text before the tab and the accelerator text after it.
  std::wstring Label() const;
  std::wstring Shortcut() const;
  // The lower-case mnemonic character (after a single '&'), 0 for none.
  wchar_t Mnemonic() const;
};

struct MenuObject {
  HMENU handle = nullptr;
  bool popup = false;
  std::vector<MenuItem> items;
  DWORD style = 0;
  ULONG_PTR menuData = 0;
  HBRUSH background = nullptr;
  DWORD helpId = 0;
  UINT maxHeight = 0;
  bool system = false;    // a window menu: its choices come as WM_SYSCOMMAND
  HWND window = nullptr;  // the window showing it: a popup menu window, or the window whose bar it is
  int hilite = -1;        // selected item while shown
  bool underlines = false;
  std::vector<int> barWidths;  // item widths when laid out as a menu bar
  int barRows = 1;             // rows at that layout  // mnemonics shown underlined (the menu is used from the keyboard)
};

// Menus by handle (UserLock held while the pointer is used).
MenuObject* FindMenuObject(HMENU menu);
HMENU AddMenuObject(bool popup);
// Destroys a menu and its submenus.
void DestroyMenuObject(HMENU menu);

// Finds an item by position or by command (searching submenus, as Windows does). Answers the menu that
// holds the item and its index there, or null.
MenuObject* FindMenuItem(HMENU menu, UINT item, UINT flags, int* index);
