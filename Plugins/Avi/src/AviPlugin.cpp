// Avi.MCPlugin: the encoder filters, their registration and the plug-in object.
#include <Avi/CAC3Encoder.h>
#include <Avi/CMp3Encoder.h>
#include <Avi/CXvidVideoEncoder.h>
#include <Plugins/PluginModule.h>
#include <Vc1/CMCVC1Encoder.h>
#include <Vc1/CMCWMV9Encoder.h>

// The class-factory code finds a filter by CLSID in this table and calls its CreateInstance. The
// two null fields are the optional load/unload routine and the filter setup data.
const CFactoryTemplate g_Templates[] = {
    {L"Brix Mpeg III Audio Encoder", &CLSID_Mp3Encoder, CMp3Encoder::CreateInstance, nullptr, nullptr},
    {L"Brix AC3 Audio Encoder", &CLSID_AC3Encoder, CAC3Encoder::CreateInstance, nullptr, nullptr},
    {L"Brix Xvid Video Encoder", &CLSID_XvidVideoEncoder, CXvidVideoEncoder::CreateInstance, nullptr, nullptr},
    {L"Brix VC1 Video Encoder", &CLSID_MCVC1Encoder, CMCVC1Encoder::CreateInstance, nullptr, nullptr},
    {L"Brix VMW9 Video Encoder", &CLSID_MCWMV9Encoder, CMCWMV9Encoder::CreateInstance, nullptr, nullptr},
};
// Computed from the array, so a new row is counted without a second edit.
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

MC_PLUGIN_LIBRARY
MC_PLUGIN_INFO_EXPORTS
