/*
 * Keeps menus in one table keyed by handle and answers lookups on it. AddMenuObject and
 * DestroyMenuObject take UserLock themselves, while the Find functions take no lock, so their
 * caller holds it for as long as it uses the pointer. Submenus are stored as handles rather than
 * pointers, so each step down goes back through the table.
 */
#include "MenuObject.h"

#include <cwctype>
#include <mutex>
#include <unordered_map>

#include "WindowObject.h"

namespace {
struct MenuTable {
  std::unordered_map<uintptr_t, std::unique_ptr<MenuObject>> menus;
  uintptr_t next = 0x40000;
};
MenuTable& Menus() {
  static MenuTable* table = new MenuTable;
  return *table;
}

// Depth first in item order: a submenu's items are tried before the submenu's own handle, and
// *index is written only on a match.
MenuObject* FindByCommand(MenuObject* m, UINT id, int* index, int depth) {
  if (depth > 32) return nullptr;  // menus that contain themselves
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& item = m->items[i];
    // Separators are passed over, or a search for id 0 could stop at one.
    if (!item.sub && !item.IsSeparator() && item.id == id) {
      *index = static_cast<int>(i);
      return m;
    }
    if (item.sub) {
      if (MenuObject* sub = FindMenuObject(item.sub)) {
        if (MenuObject* found = FindByCommand(sub, id, index, depth + 1)) return found;
      }
      // A popup item is found by its submenu's handle too.
      if (static_cast<UINT>(reinterpret_cast<uintptr_t>(item.sub)) == id) {
        *index = static_cast<int>(i);
        return m;
      }
    }
  }
  return nullptr;
}
}  // namespace

std::wstring MenuItem::Label() const {
  size_t tab = text.find(L'\t');
  return tab == std::wstring::npos ? text : text.substr(0, tab);
}

std::wstring MenuItem::Shortcut() const {
  size_t tab = text.find(L'\t');
  if (tab == std::wstring::npos) return std::wstring();
  std::wstring s = text.substr(tab + 1);
  size_t start = s.find_first_not_of(L' ');
  return start == std::wstring::npos ? std::wstring() : s.substr(start);
}

// "Save && E&xit" gives 'x': the doubled '&' is skipped as a pair, and a lone '&' at the end has
// no character after it and is ignored.
wchar_t MenuItem::Mnemonic() const {
  std::wstring label = Label();
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != L'&') continue;
    if (label[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(std::towlower(label[i + 1]));
  }
  return 0;
}

MenuObject* FindMenuObject(HMENU menu) {
  auto& t = Menus().menus;
  auto it = t.find(reinterpret_cast<uintptr_t>(menu));
  return it == t.end() ? nullptr : it->second.get();
}

HMENU AddMenuObject(bool popup) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  MenuTable& t = Menus();
  auto m = std::make_unique<MenuObject>();
  m->handle = reinterpret_cast<HMENU>(t.next);
  t.next += 4;
  m->popup = popup;
  HMENU h = m->handle;
  t.menus.emplace(reinterpret_cast<uintptr_t>(h), std::move(m));
  return h;
}

void DestroyMenuObject(HMENU menu) {
  std::lock_guard<std::recursive_mutex> guard(UserLock());
  auto& t = Menus().menus;
  auto it = t.find(reinterpret_cast<uintptr_t>(menu));
  if (it == t.end()) return;
  // The entry leaves the table before its submenus are destroyed, so a menu that contains itself
  // is not found the second time and the recursion ends; m keeps the items alive for the loop.
  std::unique_ptr<MenuObject> m = std::move(it->second);
  t.erase(it);
  for (const MenuItem& item : m->items)
    if (item.sub) DestroyMenuObject(item.sub);
}

MenuObject* FindMenuItem(HMENU menu, UINT item, UINT flags, int* index) {
  MenuObject* m = FindMenuObject(menu);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    *index = static_cast<int>(item);
    return m;
  }
  return FindByCommand(m, item, index, 0);
}
