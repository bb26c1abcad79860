/*
 * Turns a pair of media samples into Direct3D surfaces and runs a given step on them. The output
 * surface comes first, through the sample's Direct3D or VMR-9 interface; a sample with neither
 * fails the call. The input surface is the sample's own, or a system-memory one filled from its
 * bytes. One result code runs through the stages, so the step is reached only after the earlier
 * ones succeeded.
 */
#include "SurfaceTransform.h"

#include <Direct3D9/d3dx9.h>
#include <DirectShow/AmVideo.h>
#include <MediaRuntime/CDirect3DMediaSample.h>
#include <MediaRuntime/Direct3DFormats.h>

#include <cstdlib>

namespace Direct3DFilters {

HRESULT TransformSamples(CDirect3DProvider* provider, const CMediaType& inputType, IMediaSample* in,
                         IMediaSample* out, const SurfaceStep& step) {
  if (!in || !out) return E_POINTER;
  IDirect3DSurface9* outSurface = nullptr;
  IDirect3DSurface9* inSurface = nullptr;

  IDirect3DMediaSample* d3dOut = nullptr;
  HRESULT hr = out->QueryInterface(IID_IDirect3DMediaSample, reinterpret_cast<void**>(&d3dOut));
  if (SUCCEEDED(hr)) {
    hr = d3dOut->GetSurface(&outSurface);
    d3dOut->Release();
  } else {
    IVMRSurface9* vmr = nullptr;
    hr = out->QueryInterface(IID_IVMRSurface9, reinterpret_cast<void**>(&vmr));
    if (SUCCEEDED(hr)) {
      // IsSurfaceLocked answers S_OK for a locked surface, and Direct3D cannot draw or copy into
      // one while it is locked.
      if (vmr->IsSurfaceLocked() == S_OK) vmr->UnlockSurface();
      hr = vmr->GetSurface(&outSurface);
      vmr->Release();
    }
  }
  if (FAILED(hr)) return hr;

  IDirect3DMediaSample* d3dIn = nullptr;
  if (SUCCEEDED(in->QueryInterface(IID_IDirect3DMediaSample, reinterpret_cast<void**>(&d3dIn)))) {
    hr = d3dIn->GetSurface(&inSurface);
    d3dIn->Release();
  } else {
    // A plain memory sample: its picture goes into a system-memory surface first. The input's
    // connection type describes it.
    const CMediaType& mt = inputType;
    const VIDEOINFOHEADER* vih = nullptr;
    // The length check keeps the cast within the format block. Other format types,
    // VIDEOINFOHEADER2 among them, end with VFW_E_INVALIDMEDIATYPE.
    if (*mt.FormatType() == FORMAT_VideoInfo && mt.FormatLength() >= sizeof(VIDEOINFOHEADER))
      vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
    hr = vih ? S_OK : VFW_E_INVALIDMEDIATYPE;
    BYTE* data = nullptr;
    if (SUCCEEDED(hr)) hr = in->GetPointer(&data);
    if (SUCCEEDED(hr)) {
      const UINT width = static_cast<UINT>(vih->bmiHeader.biWidth);
      // Only the sign is dropped. Rows are copied in memory order, so a bottom-up picture reaches
      // the step with its last row at the top.
      const UINT height = static_cast<UINT>(std::abs(vih->bmiHeader.biHeight));
      const D3DFORMAT format = D3DFormatFromVideoInfo(vih);
      hr = provider->CreateOffscreenSurface(width, height, format, D3DPOOL_SYSTEMMEM, &inSurface);
      if (SUCCEEDED(hr)) {
        RECT rect = {0, 0, LONG(width), LONG(height)};
        const UINT pitch = vih->bmiHeader.biBitCount * width / 8;
        // Source and surface agree in size and format, so the pixels are copied one to one without
        // a filter.
        hr = D3DXLoadSurfaceFromMemory(inSurface, nullptr, nullptr, data, format, pitch, nullptr, &rect,
                                       D3DX_FILTER_NONE, 0);
      }
    }
  }
  if (SUCCEEDED(hr)) hr = step(inSurface, outSurface);
  // The output holds a whole picture.
  if (SUCCEEDED(hr)) out->SetActualDataLength(out->GetSize());
  if (inSurface) inSurface->Release();
  if (outSurface) outSurface->Release();
  return hr;
}

}  // namespace Direct3DFilters
