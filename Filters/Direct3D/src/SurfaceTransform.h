// The sample-to-surface step shared by the Direct3D transform filters.
#pragma once

#include <DirectShow/BaseClasses/CMediaType.h>
#include <MediaRuntime/CDirect3DProvider.h>

#include <functional>

namespace Direct3DFilters {

using SurfaceStep = std::function<HRESULT(IDirect3DSurface9* in, IDirect3DSurface9* out)>;

// Finds the output sample's surface and the input's (a system-memory copy of a plain sample, made
// through the provider with inputType), runs step on them and releases every surface it took.
HRESULT TransformSamples(CDirect3DProvider* provider, const CMediaType& inputType, IMediaSample* in,
                         IMediaSample* out, const SurfaceStep& step);

}  // namespace Direct3DFilters
