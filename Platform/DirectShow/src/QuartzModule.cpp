// The in-process server of the layer's own classes: registered once (mcregsvr), it lets any program
// create the filter graph, clocks, mapper, device enumerator and capture graph builder through COM.
#include <DirectShow/BaseClasses/CFactoryTemplate.h>
#include <DirectShow/FilterGraph.h>

namespace {

int g_cTemplates = 0;
const CFactoryTemplate* const g_Templates = McStreamingClassTable(&g_cTemplates);

}  // namespace

MC_FILTER_LIBRARY_EXPORTS(g_Templates, g_cTemplates)
