// A menu or popup menu. The object owns the menu it created, loaded or attached and destroys it with
// itself; FromHandle gives temporary wrappers (CWnd::GetMenu, GetSubMenu) that own nothing.
#pragma once

#include <Mfc/CObject.h>
#include <Mfc/CStringT.h>

// Puts an object around a menu handle: the create methods pass a new handle to Attach, and the
// editing and query methods forward to the system call on m_hMenu. A menu therefore has to be
// created, loaded or attached before items are added. Items are named by command id or by
// zero-based position, depending on the MF_BYCOMMAND or MF_BYPOSITION flag, or on byPosition.
class CWnd;

class CMenu : public CObject {
 public:
  CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;
  ~CMenu() override { DestroyMenu(); }

  HMENU m_hMenu = nullptr;

  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const;
  static CMenu* PASCAL FromHandle(HMENU menu);
  static void PASCAL DeleteTempMap();
  BOOL Attach(HMENU menu);
  HMENU Detach();

  BOOL CreateMenu() { return Attach(::CreateMenu()); }
  BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
  // From the menu resources of the resource module.
  BOOL LoadMenu(LPCTSTR name);
  BOOL LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCEW(id)); }
  BOOL DestroyMenu();

  // With MF_POPUP, idOrPopup is a popup's handle, and the popup is from then on destroyed along
  // with this menu. A CMenu that created it should Detach it so that it has one owner.
  BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, LPCTSTR item = nullptr) {
    return ::AppendMenuW(m_hMenu, flags, idOrPopup, item);
  }
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCTSTR item = nullptr) {
    return ::InsertMenuW(m_hMenu, position, flags, idOrPopup, item);
  }
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCTSTR item = nullptr) {
    return ::ModifyMenuW(m_hMenu, position, flags, idOrPopup, item);
  }
  // Takes a popup item out without destroying its menu, whereas DeleteMenu destroys that menu too.
  BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
  BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
  // Returns the item's previous state, or 0xFFFFFFFF (the system's -1) when there is no such item.
  UINT EnableMenuItem(UINT item, UINT enable) { return static_cast<UINT>(::EnableMenuItem(m_hMenu, item, enable)); }
  UINT CheckMenuItem(UINT item, UINT check) { return static_cast<UINT>(::CheckMenuItem(m_hMenu, item, check)); }
  BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
    return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
  }
  BOOL SetDefaultItem(UINT item, BOOL byPosition = FALSE) { return ::SetMenuDefaultItem(m_hMenu, item, byPosition); }
  UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
  // An item that opens a submenu has no id and gives 0xFFFFFFFF.
  UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
  UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
  int GetMenuString(UINT item, LPTSTR text, int count, UINT flags) const {
    return ::GetMenuStringW(m_hMenu, item, text, count, flags);
  }
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  BOOL GetMenuItemInfo(UINT item, LPMENUITEMINFO info, BOOL byPosition = FALSE) {
    // The caller sets cbSize and fMask in info beforehand; fMask picks the fields to fetch.
    return ::GetMenuItemInfoW(m_hMenu, item, byPosition, info);
  }
  BOOL SetMenuItemInfo(UINT item, LPMENUITEMINFO info, BOOL byPosition = FALSE) {
    return ::SetMenuItemInfoW(m_hMenu, item, byPosition, info);
  }
  // Use the wrapper at once rather than storing it, since DeleteTempMap ends its life.
  CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
};
