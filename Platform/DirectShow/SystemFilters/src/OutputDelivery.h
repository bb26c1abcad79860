// Delivery of data made inside a filter (decoded pictures, compressed packets) through an output pin.
#pragma once

#include <DirectShow/BaseClasses/CBaseOutputPin.h>

namespace sysfilters {

// Copies the bytes into a new sample of the pin, stamps it and delivers it.
HRESULT DeliverBytes(CBaseOutputPin* pPin, const void* data, size_t size, REFERENCE_TIME start, REFERENCE_TIME stop,
                     bool syncPoint, bool discontinuity);

}  // namespace sysfilters
