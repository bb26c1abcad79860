// QuickTime.MCPlugin: the QuickTime writer, its registration and the plug-in object.
#include <Plugins/PluginModule.h>
#include <QuickTimeWriter/CQuickTimeWriter.h>

const CFactoryTemplate g_Templates[] = {
    {L"Brix QuickTime Writer", &CLSID_QuickTimeWriter, CQuickTimeWriter::CreateInstance, nullptr, nullptr},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

MC_PLUGIN_LIBRARY
MC_PLUGIN_INFO_EXPORTS
