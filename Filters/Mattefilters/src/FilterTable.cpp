// One row per class: name, CLSID, creator, init routine, mapper data. A filter folder adds its row
// here and its library to the link list of Mattefilters.
#include "FilterTable.h"

#include <Aac/CACCEncoderFilter.h>
#include <AviWriter/CBrixAVIWriter.h>
#include <ColorSpace/CBrixColorSpace.h>
#include <H264/CH264EncVideoFilter.h>
#include <Mp4/Mpeg4Mux.h>
#include <Pickers/CAudioPickerFilter.h>
#ifdef MC_HAS_AUDIO_PICKER_PROPERTY_PAGE
#include <Pickers/CAudioPickerProp.h>
#endif
#include <Pickers/CDirect3DVideoPicker.h>
#include <Pickers/CThumbnailsFilter.h>
#include <Sources/CBrixAudioSource.h>
#include <Sources/CBrixD3DVideoSource.h>
#include <Sources/CBrixImageSource.h>
#include <StreamDelay/CStreamDelay.h>

namespace mattefilters {
namespace {

// GUID_NULL as the subtype stands for any subtype, so the mapper data promises only the major
// type.
const REGPINTYPES kAudioOutputTypes[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
const REGPINTYPES kVideoOutputTypes[] = {{&MEDIATYPE_Video, &GUID_NULL}};
// The four flags say that the pin is not rendered, is an output, and can be neither absent nor
// present more than once. The const_cast is there because the structure declares its name as a
// non-const pointer.
const AMOVIESETUP_PIN kAudioOutputPin[] = {
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAudioOutputTypes}};
const AMOVIESETUP_PIN kVideoOutputPin[] = {
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kVideoOutputTypes}};

// MERIT_DO_NOT_USE keeps the graph builder from trying the filter when it connects pins by itself,
// so a program has to add it explicitly. The pickers register no pins, the sources one output
// each. These structures are referenced by address from the table below, and each CLSID and name
// must match its row there.
const AMOVIESETUP_FILTER kAudioPickerSetup = {&CLSID_AudioPickerFilter, L"Brix Audio Picker Filter",
                                              MERIT_DO_NOT_USE, 0, nullptr};
const AMOVIESETUP_FILTER kAudioSourceSetup = {&CLSID_BrixAudioSource, L"Brix Audio Source Dynamic",
                                              MERIT_DO_NOT_USE, 1, kAudioOutputPin};
const AMOVIESETUP_FILTER kVideoPickerSetup = {&CLSID_Direct3DVideoPicker, L"Brix Direct3D Video Picker",
                                              MERIT_DO_NOT_USE, 0, nullptr};
const AMOVIESETUP_FILTER kVideoSourceSetup = {&CLSID_BrixD3DVideoSource, L"Brix Direct3D Video Source",
                                              MERIT_DO_NOT_USE, 1, kVideoOutputPin};
const AMOVIESETUP_FILTER kThumbnailsSetup = {&CLSID_ThumbnailsFilter, L"Brix Thumbnails Picker Filter Ex",
                                             MERIT_DO_NOT_USE, 0, nullptr};
const AMOVIESETUP_FILTER kImageSourceSetup = {&CLSID_BrixImageSource, L"Brix Image Source", MERIT_DO_NOT_USE, 1,
                                              kVideoOutputPin};

// A row with null as its last entry has no mapper data: its class can be created by CLSID but is
// not described to the filter mapper. The init routine is null in every row. Rows point to the
// setup structures above, which have static storage and so stay valid as long as the library is
// loaded.
const CFactoryTemplate kTemplates[] = {
    {L"Brix Audio Picker Filter", &CLSID_AudioPickerFilter, CAudioPickerFilter::CreateInstance, nullptr,
     &kAudioPickerSetup},
#ifdef MC_HAS_AUDIO_PICKER_PROPERTY_PAGE
    // The picker's property page: a COM class only, not in the mapper.
    {L"Brix Audio Picker Properties", &CLSID_AudioPickerProp, CAudioPickerProp::CreateInstance, nullptr, nullptr},
#endif
    {L"Brix Audio Source Dynamic", &CLSID_BrixAudioSource, CBrixAudioSource::CreateInstance, nullptr,
     &kAudioSourceSetup},
    {L"Brix Direct3D Video Picker", &CLSID_Direct3DVideoPicker, CDirect3DVideoPicker::CreateInstance, nullptr,
     &kVideoPickerSetup},
    {L"Brix Direct3D Video Source", &CLSID_BrixD3DVideoSource, CBrixD3DVideoSource::CreateInstance, nullptr,
     &kVideoSourceSetup},
    {L"Brix Thumbnails Picker Filter Ex", &CLSID_ThumbnailsFilter, CThumbnailsFilter::CreateInstance, nullptr,
     &kThumbnailsSetup},
    {L"Brix AAC Encoder Filter", &CLSID_ACCEncoderFilter, CACCEncoderFilter::CreateInstance, nullptr, nullptr},
    {L"Brix ColorSpace Converter", &CLSID_BrixColorSpace, CBrixColorSpace::CreateInstance, nullptr, nullptr},
    {L"Brix Stream Delay", &CLSID_BrixStreamDelay, CStreamDelay::CreateInstance, nullptr, nullptr},
    {L"Brix Mp4 Muxer", &CLSID_BrixMp4Muxer, Mpeg4Mux::CreateInstance, nullptr, nullptr},
    {L"Brix MFX H.264 Encoder", &CLSID_H264EncVideoFilter, CH264EncVideoFilter::CreateInstance, nullptr, nullptr},
    {L"Brix Image Source", &CLSID_BrixImageSource, CBrixImageSource::CreateInstance, nullptr, &kImageSourceSetup},
    {L"Brix AVI Writer", &CLSID_BrixAVIWriter, CBrixAVIWriter::CreateInstance, nullptr, nullptr},
};

}  // namespace

// The array is local to this file, so other code reaches it only through this pointer and the
// count below.
const CFactoryTemplate* Templates() { return kTemplates; }
// Computed from the array itself, so the count stays right whether or not the property page row is
// compiled in, and when rows are added.
int TemplateCount() { return static_cast<int>(sizeof(kTemplates) / sizeof(kTemplates[0])); }

}  // namespace mattefilters
