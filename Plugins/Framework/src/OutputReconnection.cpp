/*
 * Reconnects an output pin with the first offered type that both its peer and the graph take, or
 * else by a plain Reconnect. An unconnected pin or a null graph counts as success.
 */
#include <Plugins/OutputReconnection.h>

HRESULT ReconnectOutputPin(IFilterGraph* graph, CBaseOutputPin* pin,
                           const std::function<HRESULT(int position, CMediaType* type)>& mediaType) {
  if (!pin || !pin->IsConnected() || !graph) return S_OK;
  IFilterGraph2* graph2 = nullptr;
  if (SUCCEEDED(graph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2)))) {
    for (int position = 0;; ++position) {
      CMediaType mt;
      // This is the only end of the search when no type is taken, so the callback must run out of
      // types.
      if (mediaType(position, &mt) != S_OK) break;
      if (pin->GetConnected()->QueryAccept(&mt) == S_OK && graph2->ReconnectEx(pin, &mt) == S_OK) {
        graph2->Release();
        return S_OK;
      }
    }
    graph2->Release();
  }
  return graph->Reconnect(pin);
}
