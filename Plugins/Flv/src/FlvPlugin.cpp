// Flv.MCPlugin: the FLV writer, its registration and the plug-in object.
#include <Flv/CFlvMuxer.h>
#include <Plugins/PluginModule.h>

const CFactoryTemplate g_Templates[] = {
    {L"Brix FLV Writer", &CLSID_FlvMuxer, CFlvMuxer::CreateInstance, nullptr, nullptr},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

MC_PLUGIN_LIBRARY
MC_PLUGIN_INFO_EXPORTS
