/*
 * Passes construction to CBaseReferenceClock without a name and adds no behaviour.
 */
#include <Framework/CBrixSourceClock.h>

CBrixSourceClock::CBrixSourceClock(LPUNKNOWN outer, HRESULT* phr) : CBaseReferenceClock(nullptr, outer, phr) {}

CBrixSourceClock::~CBrixSourceClock() = default;
