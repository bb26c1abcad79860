// The library's class table.
#pragma once

#include <DirectShow/BaseClasses/CFactoryTemplate.h>

namespace mattefilters {

const CFactoryTemplate* Templates();
int TemplateCount();

}  // namespace mattefilters
