/*
 * Finds the handler for a command or message by searching message maps from the most derived class
 * to the base, then calls it. The empty map here ends that chain: its null pfn stops the entry
 * loop and its null base stops the map loop.
 */
#include <Mfc/CCmdTarget.h>

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      // Registered messages get their number at run time; zero means not registered yet and must
      // not match.
      if (e->pnRegistered) {
        if (*e->pnRegistered != 0 && *e->pnRegistered == message) return e;
        continue;
      }
      if (e->nMessage == message && LOWORD(e->nCode) == LOWORD(code) && id >= e->nID && id <= e->nLastID) return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) {
  (void)pHandlerInfo;
  // The high word may carry a message: 0x004E0005 searches for message 0x4E with code 5, while
  // plain 5 means WM_COMMAND with code 5.
  UINT message = HIWORD(static_cast<UINT>(nCode));
  UINT code = LOWORD(static_cast<UINT>(nCode));
  if (message == 0) message = WM_COMMAND;
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, code, nID);
  if (!entry) return FALSE;
  LRESULT ignored = 0;
  AFX_MSGCALL call{message, 0, 0, nID, code, pExtra, &ignored};
  return entry->pfn(this, call);
}
