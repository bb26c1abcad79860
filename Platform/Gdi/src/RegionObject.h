// A GDI region over QRegion (device pixels; right and bottom edges excluded as in GDI).
#pragma once

#include <Gdi/WinGdi.h>

#include <QRegion>

#include "GdiObject.h"

class RegionObject : public GdiObject {
 public:
  RegionObject() : GdiObject(OBJ_REGION) {}
  explicit RegionObject(QRegion r) : GdiObject(OBJ_REGION), region(std::move(r)) {}
  int Describe(int, void*) const override { return 0; }
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Complexity() const;
  QRegion region;
};
