// The runtime's module ("wmvcore.dll"): WMCreateProfileManager and, as an in-process server, the
// WM ASF Writer filter.
#include <DirectShow/BaseClasses/CFactoryTemplate.h>
#include <WindowsMedia/WmSdk.h>

#include "CWMAsfWriter.h"
#include "CWMProfileManager.h"

namespace {

const REGPINTYPES kInputs[] = {{&MEDIATYPE_Video, &GUID_NULL}, {&MEDIATYPE_Audio, &GUID_NULL}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), TRUE, FALSE, FALSE, TRUE, &CLSID_NULL, nullptr, 2, kInputs}};
// Only ever added by class.
const AMOVIESETUP_FILTER kWriterSetup = {&CLSID_WMAsfWriter, L"WM ASF Writer", MERIT_DO_NOT_USE, 1, kPins};

const CFactoryTemplate kTemplates[] = {
    {L"WM ASF Writer", &CLSID_WMAsfWriter, CWMAsfWriter::CreateInstance, nullptr, &kWriterSetup},
};

}  // namespace

MC_FILTER_LIBRARY_EXPORTS(kTemplates, 1)

extern "C" __attribute__((visibility("default"))) HRESULT STDMETHODCALLTYPE
WMCreateProfileManager(IWMProfileManager** ppProfileManager) {
  return CWMProfileManager::Create(ppProfileManager);
}
