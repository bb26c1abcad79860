// Ends a filter's stream while the filters downstream still run and no end of stream came from
// upstream: through IDrainOutput (as the MP4 multiplexer does at its stop) or by stopping the
// filter alone.
#pragma once

#include <DirectShow/DShow.h>

namespace filtertest {

// With drain, a second drain must find the stream ended (S_FALSE).
void EndStreamWithoutEndOfStream(IBaseFilter* filter, bool drain);

}  // namespace filtertest
