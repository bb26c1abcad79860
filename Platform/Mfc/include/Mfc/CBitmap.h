// A GDI bitmap.
#pragma once

#include <Mfc/CSize.h>
#include <Mfc/CGdiObject.h>

// Wraps an HBITMAP in a typed object: a bitmap made here is handed to the inherited Attach, whose
// result goes back to the caller.
class CDC;

class CBitmap : public CGdiObject {
 public:
  // The downcast is unchecked, so the handle must really belong to a bitmap.
  static CBitmap* PASCAL FromHandle(HBITMAP handle) { return static_cast<CBitmap*>(CGdiObject::FromHandle(handle)); }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  // From the bitmap resources of the resource module.
  BOOL LoadBitmap(LPCTSTR name);
  BOOL LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCEW(id)); }
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
  }
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
};
