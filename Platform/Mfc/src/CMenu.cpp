/*
 * Ties menu handles to C++ objects and gives windows access to their menus. Permanent objects
 * enter the handle map through Attach and leave it through Detach, while FromHandle can make
 * temporary wrappers that are discarded at idle time.
 */
#include <Mfc/AfxGlobals.h>
#include <Mfc/CMenu.h>
#include <Mfc/CWnd.h>

#include "HandleMap.h"
#include "ThreadState.h"

namespace {
HandleMap<CMenu, HMENU>& Map() {
  static auto* map = new HandleMap<CMenu, HMENU>(
      [](HMENU menu) {
        AfxAddTempMapCleanup(&CMenu::DeleteTempMap);
        CMenu* o = new CMenu;
        o->m_hMenu = menu;
        return o;
      },
      [](CMenu* o) { o->m_hMenu = nullptr; });
  // The map is never freed, so it outlives static CMenu objects.
  return *map;
}
}  // namespace

HMENU CMenu::GetSafeHmenu() const {
  const CMenu* volatile self = this;
  return self ? self->m_hMenu : nullptr;
}

CMenu* PASCAL CMenu::FromHandle(HMENU menu) { return Map().FromHandle(menu); }

void PASCAL CMenu::DeleteTempMap() { Map().DeleteTemps(); }

BOOL CMenu::Attach(HMENU menu) {
  // An object holds one menu at a time; Detach or DestroyMenu has to come before another Attach.
  if (!menu || m_hMenu) return FALSE;
  m_hMenu = menu;
  Map().SetPermanent(menu, this);
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU menu = m_hMenu;
  if (menu) Map().RemovePermanent(menu, this);
  m_hMenu = nullptr;
  return menu;
}

BOOL CMenu::LoadMenu(LPCTSTR name) { return Attach(::LoadMenuW(AfxFindResourceHandle(name, RT_MENU), name)); }

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  // A null buffer asks for the length alone. The second call needs the same flags, since they
  // decide whether item is an identifier or a position, and one more character for the terminator.
  int length = ::GetMenuStringW(m_hMenu, item, nullptr, 0, flags);
  if (length <= 0) {
    text.Empty();
    return 0;
  }
  int n = ::GetMenuStringW(m_hMenu, item, text.GetBufferSetLength(length + 1), length + 1, flags);
  text.ReleaseBuffer(n < 0 ? 0 : n);
  return text.GetLength();
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner->GetSafeHwnd(), rect);
}

// The result may be a temporary wrapper, so callers must not keep it beyond the message being
// handled.
CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }

BOOL CWnd::SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu->GetSafeHmenu()); }

CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }
