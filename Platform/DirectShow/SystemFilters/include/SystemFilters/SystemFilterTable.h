// The class table of the system filters and their registration.
#pragma once

#include <DirectShow/BaseClasses/CFactoryTemplate.h>

namespace sysfilters {

const CFactoryTemplate* Templates();
int TemplateCount();

// Registers (or removes) the classes, their filter-mapper entries, the compressors in the video
// and audio compressor categories and the file extensions the media source opens.
HRESULT RegisterSystemFilters(bool registering, LPCWSTR modulePath);

}  // namespace sysfilters
