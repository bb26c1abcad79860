// Mkv.MCPlugin: the Matroska muxer, its registration and the plug-in object.
#include <Mkv/CMKVMuxer.h>
#include <Plugins/PluginModule.h>

const CFactoryTemplate g_Templates[] = {
    {L"Brix MC MKV Muxer", &CLSID_MKVMuxer, CMKVMuxer::CreateInstance, nullptr, nullptr},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

MC_PLUGIN_LIBRARY
