/*
 * Grades a region by how many rectangles its QRegion holds.
 */
#include "RegionObject.h"

int RegionObject::Complexity() const {
  if (region.isEmpty()) return NULLREGION;
  return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
