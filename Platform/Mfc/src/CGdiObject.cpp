/*
 * Ties GDI handles to C++ objects and deletes them with their owner. Attach enters an object in
 * the handle map as the permanent one and Detach takes it out, while FromHandle can make a
 * temporary wrapper for an unknown handle. The create and load methods pass their handle to
 * Attach, so a null handle becomes FALSE.
 */
#include <Mfc/CBitmap.h>
#include <Mfc/CBrush.h>
#include <Mfc/CFont.h>
#include <Mfc/CGdiObject.h>
#include <Mfc/CPen.h>
#include <Mfc/CRgn.h>

#include "HandleMap.h"

#include <Mfc/AfxGlobals.h>

#include <User/WinUser.h>

namespace {

// A temporary wrapper of the class matching the object's kind, so that CPen::FromHandle and the
// others hand out objects of their own class.
CGdiObject* MakeTemp(HGDIOBJ handle) {
  CGdiObject* o;
  switch (::GetObjectType(handle)) {
    case OBJ_PEN: o = new CPen; break;
    case OBJ_BRUSH: o = new CBrush; break;
    case OBJ_FONT: o = new CFont; break;
    case OBJ_BITMAP: o = new CBitmap; break;
    case OBJ_REGION: o = new CRgn; break;
    default: o = new CGdiObject; break;
  }
  o->m_hObject = handle;
  return o;
}

HandleMap<CGdiObject, HGDIOBJ>& Map() {
  // The map is never destroyed, so objects with static lifetime can still use it while the program
  // ends. Clearing m_hObject keeps a wrapper's destructor from deleting a handle it does not own.
  static auto* map = new HandleMap<CGdiObject, HGDIOBJ>(MakeTemp, [](CGdiObject* o) { o->m_hObject = nullptr; });
  return *map;
}

// Stock objects and system-colour brushes are shared and never deleted.
bool IsShared(HGDIOBJ handle) {
  // The handle must not be null, because GetStockObject answers null for an index it does not know
  // and that would match.
  for (int i = WHITE_BRUSH; i <= DC_PEN; ++i)
    if (::GetStockObject(i) == handle) return true;
  for (int i = COLOR_SCROLLBAR; i <= COLOR_HOTLIGHT; ++i)
    if (GetSysColorBrush(i) == handle) return true;
  return false;
}

}  // namespace

CGdiObject::~CGdiObject() { DeleteObject(); }

HGDIOBJ CGdiObject::GetSafeHandle() const {
  // Reading the pointer through a volatile copy keeps the null test in the compiled code.
  const CGdiObject* volatile self = this;
  return self ? self->m_hObject : nullptr;
}

CGdiObject* PASCAL CGdiObject::FromHandle(HGDIOBJ handle) { return Map().FromHandle(handle); }

void PASCAL CGdiObject::DeleteTempMap() { Map().DeleteTemps(); }

BOOL CGdiObject::Attach(HGDIOBJ handle) {
  if (!handle) return FALSE;
  ASSERT(m_hObject == nullptr);
  m_hObject = handle;
  Map().SetPermanent(handle, this);
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ handle = m_hObject;
  if (handle) Map().RemovePermanent(handle, this);
  m_hObject = nullptr;
  return handle;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detaching first empties the object and removes the map entry, so a handle value that the
  // system uses again later does not find this object.
  HGDIOBJ handle = Detach();
  if (IsShared(handle)) return TRUE;
  return ::DeleteObject(handle);
}

int CGdiObject::GetObject(int size, LPVOID buffer) const { return ::GetObjectW(m_hObject, size, buffer); }

UINT CGdiObject::GetObjectType() const { return ::GetObjectType(m_hObject); }

BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

BOOL CBrush::CreateSysColorBrush(int index) { return Attach(GetSysColorBrush(index)); }

BOOL CBitmap::LoadBitmap(LPCTSTR name) { return Attach(::LoadBitmapW(AfxFindResourceHandle(name, RT_BITMAP), name)); }
