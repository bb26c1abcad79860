// The system filters' settings pages, an in-process server of its own so that the filters carry no
// window code.
#include <DirectShow/BaseClasses/CFactoryTemplate.h>
#include <SystemFilters/SystemFilterIds.h>

#include "CVideoCompressorPage.h"

namespace {
const CFactoryTemplate kTemplates[] = {
    {L"Video compressor settings", &CLSID_McVideoCompressorPage, CVideoCompressorPage::CreateInstance, nullptr,
     nullptr},
};
}  // namespace

MC_FILTER_LIBRARY_EXPORTS(kTemplates, 1)
