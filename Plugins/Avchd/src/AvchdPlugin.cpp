// Avchd.MCPlugin: the transport-stream muxer, its registration and the plug-in object.
#include <Avchd/CTsMuxer.h>
#include <Plugins/PluginModule.h>

const CFactoryTemplate g_Templates[] = {
    {L"Brix MC TS Muxer", &CLSID_TSMuxer, CTsMuxer::CreateInstance, nullptr, nullptr},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

MC_PLUGIN_LIBRARY
