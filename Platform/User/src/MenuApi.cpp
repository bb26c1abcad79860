/*
 * Builds, edits, queries and loads menus behind the Win32 menu calls. A caller's flags or
 * MENUITEMINFOW become a MenuItem through ItemFromFlags or ApplyInfo, and Insert, ModifyMenuW or
 * SetMenuItemInfoW then puts it into a MenuObject's item vector. Where a caller names an item by
 * id or position with flags, FindMenuItem yields both the menu object that holds it and its index
 * there. The calls that read or edit items hold UserLock, a recursive mutex, so code that already
 * holds it can call in here. LoadMenuW and LoadMenuIndirectW leave the building to MenuResource
 * and report a parse that fails.
 */
#include <Win32/WinError.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "MenuObject.h"
#include "WindowObject.h"

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

// Sets the last error and answers FALSE, which also converts to false in the bool helpers, so a
// failure fits in one return statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The item AppendMenu, InsertMenu and ModifyMenu describe with flags; false for a bad submenu.
bool ItemFromFlags(UINT flags, UINT_PTR idOrPopup, LPCWSTR content, MenuItem* item) {
  *item = MenuItem{};
  // The order decides when several kinds are set: a separator wins over a bitmap, a bitmap over
  // owner-draw. MF_STRING is 0 and cannot be tested, so text is what remains when content is
  // given.
  if (flags & MF_SEPARATOR) {
    item->type = MFT_SEPARATOR;
  } else if (flags & MF_BITMAP) {
    item->type = MFT_BITMAP;
    // For a bitmap item the content pointer is really a handle and must not be read as text.
    item->bitmap = reinterpret_cast<HBITMAP>(const_cast<wchar_t*>(content));
  } else if (flags & MF_OWNERDRAW) {
    item->type = MFT_OWNERDRAW;
    item->data = reinterpret_cast<ULONG_PTR>(content);
  } else if (content) {
    item->text = content;
  }
  // These MF_ flags have the same bit values as their MFT_ counterparts, so they can go straight
  // into the type.
  item->type |= flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
  item->state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
  // With MF_POPUP the id argument carries the submenu's handle. The menu is marked as a popup here
  // because it may come from CreateMenu, which makes it without that mark.
  if (flags & MF_POPUP) {
    MenuObject* sub = FindMenuObject(reinterpret_cast<HMENU>(idOrPopup));
    if (!sub) return false;
    sub->popup = true;
    item->sub = sub->handle;
  }
  item->id = static_cast<UINT>(idOrPopup);
  return true;
}

// Copies the fields that fMask selects and leaves the others as they are, so the same code fills a
// new item and patches an existing one. Both failure returns come before the first write to the
// item. The size test accepts the shorter structure that ends before hbmpItem.
bool ApplyInfo(const MENUITEMINFOW* info, MenuItem* item) {
  if (!info || info->cbSize < offsetof(MENUITEMINFOW, hbmpItem)) return false;
  UINT mask = info->fMask;
  if (mask & MIIM_SUBMENU) {
    // A null hSubMenu is valid and detaches the submenu; a handle that names no menu is refused.
    if (info->hSubMenu && !FindMenuObject(info->hSubMenu)) return false;
    item->sub = info->hSubMenu;
    if (item->sub) FindMenuObject(item->sub)->popup = true;
  }
  // MIIM_TYPE replaces the whole type and reads dwTypeData accordingly: a bitmap handle, nothing
  // for separators and owner-draw items, otherwise text, where null means empty.
  if (mask & MIIM_TYPE) {
    item->type = info->fType;
    if (info->fType & MFT_BITMAP) item->bitmap = reinterpret_cast<HBITMAP>(info->dwTypeData);
    else if (!(info->fType & (MFT_SEPARATOR | MFT_OWNERDRAW))) item->text = info->dwTypeData ? info->dwTypeData : L"";
  }
  // MIIM_FTYPE carries no bitmap handle, so it can neither set nor clear MFT_BITMAP; that bit
  // keeps its old value while the rest of the type is replaced.
  if (mask & MIIM_FTYPE) item->type = (item->type & MFT_BITMAP) | (info->fType & ~MFT_BITMAP);
  if (mask & MIIM_STRING) item->text = info->dwTypeData ? info->dwTypeData : L"";
  if (mask & MIIM_STATE) item->state = info->fState;
  if (mask & MIIM_ID) item->id = info->wID;
  if (mask & MIIM_DATA) item->data = info->dwItemData;
  if (mask & MIIM_CHECKMARKS) {
    item->checked = info->hbmpChecked;
    item->unchecked = info->hbmpUnchecked;
  }
  if (mask & MIIM_BITMAP) item->bitmap = info->hbmpItem;
  return true;
}

// Copies text into a caller's buffer of count characters; answers the characters copied.
UINT CopyText(const std::wstring& text, LPWSTR out, UINT count) {
  // Without a buffer the full length is the answer, so a caller can ask for the size first and
  // then allocate that plus one.
  if (!out || count == 0) return static_cast<UINT>(text.size());
  // One place is kept for the terminator: "Open" into a buffer of 3 copies "Op" and answers 2.
  UINT n = std::min<UINT>(static_cast<UINT>(text.size()), count - 1);
  std::copy_n(text.c_str(), n, out);
  out[n] = 0;
  return n;
}

// Puts the item in front of the one that position names. By position, a value past the end
// appends: 9 in a menu of 4 items gives index 4.
bool Insert(HMENU menu, UINT position, bool byPosition, MenuItem item) {
  int index = 0;
  MenuObject* m = FindMenuObject(menu);
  if (!m) return Fail(ERROR_INVALID_MENU_HANDLE);
  if (byPosition) {
    index = position >= m->items.size() ? static_cast<int>(m->items.size()) : static_cast<int>(position);
  } else if (position == static_cast<UINT>(-1)) {
    // By command, -1 means append rather than an id to look for.
    index = static_cast<int>(m->items.size());
  } else {
    // The lookup replaces m, since the new item belongs in the menu object that holds the found
    // id.
    m = FindMenuItem(menu, position, MF_BYCOMMAND, &index);
    if (!m) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  }
  m->items.insert(m->items.begin() + index, std::move(item));
  return true;
}
}  // namespace

extern "C" {
HMENU CreateMenu() { return AddMenuObject(false); }
HMENU CreatePopupMenu() { return AddMenuObject(true); }

BOOL DestroyMenu(HMENU menu) {
  Guard guard(UserLock());
  if (!FindMenuObject(menu)) return Fail(ERROR_INVALID_MENU_HANDLE);
  DestroyMenuObject(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  Guard guard(UserLock());
  return FindMenuObject(menu) != nullptr;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCWSTR content) {
  // As a position, -1 is the largest UINT and so past the end, which makes Insert append.
  // MF_BYPOSITION is forced so that the caller's flags cannot turn it into an id search.
  return InsertMenuW(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrPopup, content);
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR content) {
  Guard guard(UserLock());
  MenuItem item;
  if (!ItemFromFlags(flags, idOrPopup, content, &item)) return Fail(ERROR_INVALID_MENU_HANDLE);
  return Insert(menu, position, (flags & MF_BYPOSITION) != 0, std::move(item));
}

BOOL InsertMenuItemW(HMENU menu, UINT position, BOOL byPosition, LPCMENUITEMINFOW info) {
  Guard guard(UserLock());
  MenuItem item;
  if (!ApplyInfo(info, &item)) return Fail(ERROR_INVALID_PARAMETER);
  return Insert(menu, position, byPosition != FALSE, std::move(item));
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR content) {
  Guard guard(UserLock());
  int index;
  MenuObject* m = FindMenuItem(menu, position, flags, &index);
  if (!m) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  MenuItem item;
  // The new item is complete before the old one is touched, so a bad submenu handle leaves the
  // menu unchanged.
  if (!ItemFromFlags(flags, idOrPopup, content, &item)) return Fail(ERROR_INVALID_MENU_HANDLE);
  // The old submenu is remembered before the assignment overwrites it. Passing the same submenu
  // again keeps it alive, as the comparison below then finds no change.
  HMENU old = m->items[index].sub;
  // The new item takes over the laid-out rectangle of the one it replaces.
  item.rect = m->items[index].rect;
  m->items[index] = std::move(item);
  if (old && old != m->items[index].sub) DestroyMenuObject(old);  // the replaced submenu goes with its item
  return TRUE;
}

// Takes the item out but leaves its submenu alive, so the caller can attach that elsewhere;
// DeleteMenu destroys it as well.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  Guard guard(UserLock());
  int index;
  MenuObject* m = FindMenuItem(menu, position, flags, &index);
  if (!m) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  m->items.erase(m->items.begin() + index);
  // Keeps the highlight on the same item after the later ones move down: with hilite 3, erasing 1
  // gives 2, erasing 3 gives -1 and erasing 5 changes nothing.
  if (m->hilite >= index) m->hilite = m->hilite == index ? -1 : m->hilite - 1;
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  HMENU sub;
  {
    Guard guard(UserLock());
    int index;
    MenuObject* m = FindMenuItem(menu, position, flags, &index);
    if (!m) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
    // Read before RemoveMenu runs, because the handle disappears with the erased item.
    sub = m->items[index].sub;
  }
  if (!RemoveMenu(menu, position, flags)) return FALSE;
  if (sub) DestroyMenuObject(sub);
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  Guard guard(UserLock());
  MenuObject* m = FindMenuObject(menu);
  // The comma sets the last error and then answers -1, as 0 is the valid count of an empty menu.
  if (!m) return Fail(ERROR_INVALID_MENU_HANDLE), -1;
  return static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  Guard guard(UserLock());
  MenuObject* m = FindMenuObject(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return static_cast<UINT>(-1);
  const MenuItem& item = m->items[position];
  // An item that opens a submenu answers -1, the same as a bad position; GetSubMenu tells the two
  // apart.
  return item.sub ? static_cast<UINT>(-1) : item.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Guard guard(UserLock());
  MenuObject* m = FindMenuObject(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  return m->items[position].sub;
}

int GetMenuStringW(HMENU menu, UINT position, LPWSTR text, int count, UINT flags) {
  Guard guard(UserLock());
  int index;
  MenuObject* m = FindMenuItem(menu, position, flags, &index);
  // Emptied before the lookup result is tested, so the caller's buffer holds a valid string when
  // the item is missing or has no text.
  if (text && count > 0) text[0] = 0;
  if (!m) return 0;
  const MenuItem& item = m->items[index];
  if (item.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)) return 0;
  // A count of zero or less turns into 0, for which CopyText answers the length and writes
  // nothing.
  return static_cast<int>(CopyText(item.text, text, count > 0 ? static_cast<UINT>(count) : 0));
}

UINT GetMenuState(HMENU menu, UINT position, UINT flags) {
  Guard guard(UserLock());
  int index;
  MenuObject* m = FindMenuItem(menu, position, flags, &index);
  if (!m) return static_cast<UINT>(-1);
  const MenuItem& item = m->items[index];
  UINT state = item.state | (item.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW | MFT_MENUBREAK |
                                          MFT_MENUBARBREAK | MFT_RADIOCHECK | MFT_RIGHTJUSTIFY));
  if (item.sub) {
    MenuObject* sub = FindMenuObject(item.sub);
    int count = sub ? static_cast<int>(sub->items.size()) : 0;
    // For a submenu the item count sits above the low byte and the flags are cut to that byte: an
    // enabled submenu of 3 items gives 0x300 | 0x10 = 0x310.
    return (static_cast<UINT>(count) << 8) | ((state | MF_POPUP) & 0xFF);
  }
  return state;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT position, BOOL byPosition, LPMENUITEMINFOW info) {
  Guard guard(UserLock());
  // The structure may be the shorter one without hbmpItem; that field is guarded separately below.
  if (!info || info->cbSize < offsetof(MENUITEMINFOW, hbmpItem)) return Fail(ERROR_INVALID_PARAMETER);
  int index;
  MenuObject* m = FindMenuItem(menu, position, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &index);
  if (!m) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  const MenuItem& item = m->items[index];
  UINT mask = info->fMask;
  bool isText = !(item.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW));
  if (mask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = item.type;
  if (mask & MIIM_TYPE) {
    // cch is the buffer size on the way in and the number of characters on the way out, or the
    // full length when dwTypeData is null.
    if (item.type & MFT_BITMAP) info->dwTypeData = reinterpret_cast<LPWSTR>(item.bitmap);
    else if (isText) info->cch = CopyText(item.text, info->dwTypeData, info->cch);
  }
  if (mask & MIIM_STRING) {
    // Text that a separator, bitmap or owner-draw item still carries is also answered here, unlike
    // under MIIM_TYPE.
    if (isText || !item.text.empty()) info->cch = CopyText(item.text, info->dwTypeData, info->cch);
    else info->cch = 0;
  }
  if (mask & MIIM_STATE) info->fState = item.state;
  if (mask & MIIM_ID) info->wID = item.id;
  if (mask & MIIM_SUBMENU) info->hSubMenu = item.sub;
  if (mask & MIIM_DATA) info->dwItemData = item.data;
  if (mask & MIIM_CHECKMARKS) {
    info->hbmpChecked = item.checked;
    info->hbmpUnchecked = item.unchecked;
  }
  // In the shorter structure this field would lie beyond the caller's memory, so it is written
  // only when the full size was given.
  if ((mask & MIIM_BITMAP) && info->cbSize >= sizeof(MENUITEMINFOW)) info->hbmpItem = item.bitmap;
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT position, BOOL byPosition, LPCMENUITEMINFOW info) {
  Guard guard(UserLock());
  int index;
  MenuObject* m = FindMenuItem(menu, position, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &index);
  if (!m) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  // Changes go to a copy, so a refused info leaves the menu as it was. The copy also carries the
  // current submenu, which therefore survives unless MIIM_SUBMENU names another.
  MenuItem item = m->items[index];
  if (!ApplyInfo(info, &item)) return Fail(ERROR_INVALID_PARAMETER);
  HMENU old = m->items[index].sub;
  m->items[index] = std::move(item);
  if (old && old != m->items[index].sub) DestroyMenuObject(old);
  return TRUE;
}

BOOL GetMenuInfo(HMENU menu, LPMENUINFO info) {
  Guard guard(UserLock());
  MenuObject* m = FindMenuObject(menu);
  if (!m) return Fail(ERROR_INVALID_MENU_HANDLE);
  if (!info || info->cbSize != sizeof(MENUINFO)) return Fail(ERROR_INVALID_PARAMETER);
  if (info->fMask & MIM_STYLE) info->dwStyle = m->style;
  if (info->fMask & MIM_MAXHEIGHT) info->cyMax = m->maxHeight;
  if (info->fMask & MIM_BACKGROUND) info->hbrBack = m->background;
  if (info->fMask & MIM_HELPID) info->dwContextHelpID = m->helpId;
  if (info->fMask & MIM_MENUDATA) info->dwMenuData = m->menuData;
  return TRUE;
}

BOOL SetMenuInfo(HMENU menu, LPCMENUINFO info) {
  Guard guard(UserLock());
  MenuObject* m = FindMenuObject(menu);
  if (!m) return Fail(ERROR_INVALID_MENU_HANDLE);
  if (!info || info->cbSize != sizeof(MENUINFO)) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<MenuObject*> targets{m};
  // The list grows while it is walked, which reaches submenus of submenus without recursion. At
  // most 256 menus are expanded, so a menu that contains itself still ends the loop. A menu listed
  // twice just receives the same values again.
  for (size_t i = 0; i < targets.size() && (info->fMask & MIM_APPLYTOSUBMENUS) && i < 256; ++i)
    for (const MenuItem& item : targets[i]->items)
      if (MenuObject* sub = item.sub ? FindMenuObject(item.sub) : nullptr) targets.push_back(sub);
  for (MenuObject* t : targets) {
    if (info->fMask & MIM_STYLE) t->style = info->dwStyle;
    if (info->fMask & MIM_MAXHEIGHT) t->maxHeight = info->cyMax;
    if (info->fMask & MIM_BACKGROUND) t->background = info->hbrBack;
    if (info->fMask & MIM_HELPID) t->helpId = info->dwContextHelpID;
    if (info->fMask & MIM_MENUDATA) t->menuData = info->dwMenuData;
  }
  return TRUE;
}

BOOL EnableMenuItem(HMENU menu, UINT position, UINT enable) {
  Guard guard(UserLock());
  int index;
  MenuObject* m = FindMenuItem(menu, position, enable, &index);
  // -1 means no such item; 0 is a valid answer, as it says that the item was enabled before.
  if (!m) return -1;
  MenuItem& item = m->items[index];
  UINT previous = item.state & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED is 0, so both bits are cleared first and then set from the argument: MF_GRAYED on
  // an enabled item answers 0 and leaves it grayed.
  item.state = (item.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

DWORD CheckMenuItem(HMENU menu, UINT position, UINT check) {
  Guard guard(UserLock());
  int index;
  MenuObject* m = FindMenuItem(menu, position, check, &index);
  if (!m) return static_cast<DWORD>(-1);
  MenuItem& item = m->items[index];
  DWORD previous = item.state & MF_CHECKED;
  // MF_UNCHECKED is 0, so clearing the bit and adding the caller's bit covers both directions.
  item.state = (item.state & ~MF_CHECKED) | (check & MF_CHECKED);
  return previous;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  Guard guard(UserLock());
  int index;
  // The item to check also picks the menu whose items are walked below.
  MenuObject* m = FindMenuItem(menu, check, flags, &index);
  if (!m) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  bool byPosition = (flags & MF_BYPOSITION) != 0;
  bool found = false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& item = m->items[i];
    UINT key = byPosition ? static_cast<UINT>(i) : item.id;
    // Submenus and separators take no part in a radio group, even with a key in range. With ids 10
    // to 12 and check 11, item 11 gets the mark and 10 and 12 lose theirs.
    if (item.sub || item.IsSeparator() || key < first || key > last) continue;
    if (key == check) {
      item.type |= MFT_RADIOCHECK;
      item.state |= MF_CHECKED;
      found = true;
    } else {
      item.state &= ~MF_CHECKED;
    }
  }
  // False when check lies outside first to last; the items in the range are unchecked by then.
  return found;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT position, UINT byPosition) {
  Guard guard(UserLock());
  MenuObject* m = FindMenuObject(menu);
  if (!m) return Fail(ERROR_INVALID_MENU_HANDLE);
  // Stays -1 when position is -1. No index equals it, so the loop below then clears the default
  // from the whole menu.
  int target = -1;
  if (position != static_cast<UINT>(-1)) {
    // Looks in this menu alone, not in its submenus. The search does not stop at a match, so the
    // last of several items with the same id becomes the default.
    for (size_t i = 0; i < m->items.size(); ++i)
      if (byPosition ? i == position : (m->items[i].id == position && !m->items[i].IsSeparator())) target = static_cast<int>(i);
    if (target < 0) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (static_cast<int>(i) == target) m->items[i].state |= MF_DEFAULT;
    else m->items[i].state &= ~MF_DEFAULT;
  }
  return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags) {
  (void)flags;
  Guard guard(UserLock());
  MenuObject* m = FindMenuObject(menu);
  if (!m) return static_cast<UINT>(-1);
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].state & MF_DEFAULT) return byPosition ? static_cast<UINT>(i) : m->items[i].id;
  return static_cast<UINT>(-1);
}
}

#include <Win32/DebugApi.h>

#include <climits>
#include <string>

#include "MenuResource.h"

namespace {
std::wstring ResourceName(LPCWSTR name) {
  // A numeric resource id is written the way scripts name it: 101 becomes "#101".
  if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name));
  return name ? name : L"";
}

void Report(const wchar_t* kind, LPCWSTR name, const std::string& error) {
  // The error text is widened byte by byte, which suits plain ASCII messages.
  std::wstring text = std::wstring(kind) + L" " + ResourceName(name) + L": " + std::wstring(error.begin(), error.end()) + L"\n";
  OutputDebugStringW(text.c_str());
  // Set after the debug output, so that call cannot change the error the caller reads.
  SetLastError(ERROR_INVALID_DATA);
}
}  // namespace

// The bytes of a resource of the module (null: the program); false when there is none.
bool ResourceBytes(HINSTANCE instance, LPCWSTR name, LPCWSTR type, const BYTE** data, DWORD* size) {
  // Hands out a pointer to the resource itself rather than a copy, so the caller must not free or
  // change it.
  HRSRC found = FindResourceW(instance, name, type);
  if (!found) return false;
  HGLOBAL loaded = LoadResource(instance, found);
  *data = static_cast<const BYTE*>(LockResource(loaded));
  *size = SizeofResource(instance, found);
  return *data != nullptr;
}

extern "C" {
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  const BYTE* data;
  DWORD size;
  // A missing resource ends here without a report; Report is for data that was found but did not
  // parse.
  if (!ResourceBytes(instance, name, RT_MENU, &data, &size)) return nullptr;
  std::string error;
  // A binary template starts with version 0 and a zero offset; anything else is the text form.
  bool binary = size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 0;
  // The text form is copied with its explicit size, because resource data need not end with a
  // zero.
  HMENU menu = binary ? MenuResource::ParseTemplate(data, size, &error)
                      : MenuResource::ParseMenu(std::string(reinterpret_cast<const char*>(data), size), &error);
  if (!menu) Report(L"Menu resource", name, error);
  return menu;
}

HMENU LoadMenuIndirectW(LPCMENUTEMPLATEW menuTemplate) {
  std::string error;
  // A bare pointer tells no length, so SIZE_MAX stands for an unknown end and the template must be
  // complete and well formed.
  HMENU menu = MenuResource::ParseTemplate(static_cast<const BYTE*>(menuTemplate), SIZE_MAX, &error);
  if (!menu) Report(L"Menu template", L"", error);
  return menu;
}
}
