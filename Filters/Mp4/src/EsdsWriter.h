// The esds box: an ES descriptor with the decoder configuration and the SL configuration.
#pragma once

#include <Mp4/AtomWriter.h>

namespace MP4Writer {

HRESULT WriteEsds(AtomWriter& entry, uint32_t trackId, uint8_t objectType, uint8_t streamType,
                  const uint8_t* specific, size_t specificSize);

}  // namespace MP4Writer
