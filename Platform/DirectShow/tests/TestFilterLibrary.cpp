// A filter library for the registration tests: one transform listed in the mapper and one COM-only class.
#include <DirectShow/BaseClasses/CBaseReferenceClock.h>
#include <DirectShow/BaseClasses/CFactoryTemplate.h>

#include "TestFilters.h"

// {7A3D1E20-5B6C-4D7E-8F90-A1B2C3D4E510}
DEFINE_GUID(CLSID_LibraryTransform, 0x7A3D1E20, 0x5B6C, 0x4D7E, 0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x10);
// {7A3D1E20-5B6C-4D7E-8F90-A1B2C3D4E511}
DEFINE_GUID(CLSID_LibraryClock, 0x7A3D1E20, 0x5B6C, 0x4D7E, 0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x11);

namespace {

// The outer object is ignored, so this class does not support aggregation.
CUnknown* WINAPI NewTransform(LPUNKNOWN, HRESULT* phr) {
  return new testfilters::CTestTransform(CLSID_LibraryTransform);
}

// Unlike the transform, the clock passes the outer object on and can be aggregated.
CUnknown* WINAPI NewClock(LPUNKNOWN pUnk, HRESULT* phr) { return new CSystemClock(L"Library clock", pUnk, phr); }

// These two lists must agree with what CTestTransform accepts and offers, RGB32 in and ARGB32 out,
// or the mapper would suggest connections the filter refuses.
const REGPINTYPES kInTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};
const REGPINTYPES kOutTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_ARGB32}};
// The second flag marks the direction: FALSE for the input pin, TRUE for the output pin.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kInTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutTypes},
};
// The 2 has to match the number of entries in kPins.
const AMOVIESETUP_FILTER kSetup = {&CLSID_LibraryTransform, L"Library transform", MERIT_NORMAL, 2, kPins};

// The last field decides about the filter mapper: the clock has no setup data and so gets no entry
// there.
const CFactoryTemplate g_Templates[] = {
    {L"Library transform", &CLSID_LibraryTransform, NewTransform, nullptr, &kSetup},
    {L"Library clock", &CLSID_LibraryClock, NewClock, nullptr, nullptr},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

}  // namespace

MC_FILTER_LIBRARY_EXPORTS(g_Templates, g_cTemplates)
