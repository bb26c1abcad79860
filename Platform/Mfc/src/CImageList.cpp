#include <Mfc/AfxGlobals.h>
#include <Mfc/CImageList.h>

#include "HandleMap.h"
#include "ThreadState.h"

namespace {
HandleMap<CImageList, HIMAGELIST>& Map() {
  static auto* map = new HandleMap<CImageList, HIMAGELIST>(
      [](HIMAGELIST list) {
        AfxAddTempMapCleanup(&CImageList::DeleteTempMap);
        CImageList* o = new CImageList;
        o->m_hImageList = list;
        return o;
      },
      [](CImageList* o) { o->m_hImageList = nullptr; });
  return *map;
}
}  // namespace

HIMAGELIST CImageList::GetSafeHandle() const {
  const CImageList* volatile self = this;
  return self ? self->m_hImageList : nullptr;
}

CImageList* PASCAL CImageList::FromHandle(HIMAGELIST list) { return Map().FromHandle(list); }

void PASCAL CImageList::DeleteTempMap() { Map().DeleteTemps(); }

BOOL CImageList::Attach(HIMAGELIST list) {
  if (!list || m_hImageList) return FALSE;
  m_hImageList = list;
  Map().SetPermanent(list, this);
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  if (list) Map().RemovePermanent(list, this);
  m_hImageList = nullptr;
  return list;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  return ImageList_Destroy(Detach());
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  CBitmap strip;
  if (!strip.LoadBitmap(bitmapId)) return FALSE;
  BITMAP info{};
  strip.GetBitmap(&info);
  if (cx <= 0 || info.bmWidth < cx) return FALSE;
  if (!Create(cx, info.bmHeight, ILC_COLOR32 | ILC_MASK, info.bmWidth / cx, grow)) return FALSE;
  if (Add(&strip, mask) < 0) {
    DeleteImageList();
    return FALSE;
  }
  return TRUE;
}
