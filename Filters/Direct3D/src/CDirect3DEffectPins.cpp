/*
 * Hands the picture sizes of a connection to a presenter. As a connection completes, the pin reads
 * width and height from the agreed media type and passes them on before the base class finishes
 * connecting. The presenter builds its texture and its target from these values when
 * OnDeviceChanged runs, so a new size leaves resources that exist already as they are.
 */
#include "Direct3D/CDirect3DEffectPins.h"

#include <DirectShow/AmVideo.h>

#include <cstdlib>

#include "Direct3D/CDirect3DEffectPresenter.h"

namespace {

// Width and absolute height of a VIDEOINFOHEADER or VIDEOINFOHEADER2 type; FALSE for other types.
BOOL PictureSize(const CMediaType& type, UINT* width, UINT* height) {
  const BITMAPINFOHEADER* header = McVideoBitmapHeader(&type);
  // Without a video header the outputs keep the caller's values. A top-down picture has a negative
  // biHeight: -480 comes out as 480.
  if (!header) return FALSE;
  *width = static_cast<UINT>(header->biWidth);
  *height = static_cast<UINT>(std::abs(header->biHeight));
  return TRUE;
}

}  // namespace

CDirect3DEffectInputPin::CDirect3DEffectInputPin(CTransformFilter* filter, CDirect3DTransformSite* site,
                                                 CDirect3DEffectPresenter* presenter, HRESULT* phr, LPCWSTR name)
    : CDirect3DInputPin(filter, site, phr, name), m_presenter(presenter) {}

HRESULT CDirect3DEffectInputPin::CompleteConnect(IPin* pin) {
  UINT width = 0, height = 0;
  if (PictureSize(m_mt, &width, &height)) m_presenter->SetInputSize(width, height);
  return CDirect3DInputPin::CompleteConnect(pin);
}

CDirect3DEffectOutputPin::CDirect3DEffectOutputPin(CTransformFilter* filter, CDirect3DTransformSite* site,
                                                   CDirect3DEffectPresenter* presenter, HRESULT* phr, LPCWSTR name)
    : CDirect3DOutputPin(filter, site, phr, name), m_presenter(presenter) {}

HRESULT CDirect3DEffectOutputPin::CompleteConnect(IPin* pin) {
  UINT width = 0, height = 0;
  if (PictureSize(m_mt, &width, &height)) m_presenter->SetOutputSize(width, height);
  return CDirect3DOutputPin::CompleteConnect(pin);
}
