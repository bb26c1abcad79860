// The reference clock every push source carries: the system-time clock of the base class.
#pragma once

#include <DirectShow/BaseClasses/CBaseReferenceClock.h>

class CBrixSourceClock : public CBaseReferenceClock {
 public:
  CBrixSourceClock(LPUNKNOWN outer, HRESULT* phr);
  ~CBrixSourceClock() override;
};
