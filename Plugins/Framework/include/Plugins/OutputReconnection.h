// The output reconnection of the encoder filters: when the output pin is connected, reconnect it with
// the first of its media types the downstream pin accepts (IFilterGraph2::ReconnectEx); when none
// does, or the graph lacks IFilterGraph2, a plain IFilterGraph::Reconnect.
#pragma once

#include <DirectShow/BaseClasses/CBaseOutputPin.h>
#include <DirectShow/FilterGraph.h>

#include <functional>

// mediaType(position, type): S_OK with the type at that position, anything else past the end.
HRESULT ReconnectOutputPin(IFilterGraph* graph, CBaseOutputPin* pin,
                           const std::function<HRESULT(int position, CMediaType* type)>& mediaType);
