// Pins of the effect transform: the Direct3D transform pins that also tell the presenter the
// connected picture sizes.
#pragma once

#include "Direct3D/CDirect3DTransformPins.h"

class CDirect3DEffectPresenter;

class CDirect3DEffectInputPin : public CDirect3DInputPin {
 public:
  CDirect3DEffectInputPin(CTransformFilter* filter, CDirect3DTransformSite* site, CDirect3DEffectPresenter* presenter,
                          HRESULT* phr, LPCWSTR name);
  // The picture size becomes the presenter's input size.
  HRESULT CompleteConnect(IPin* pin) override;

 private:
  CDirect3DEffectPresenter* m_presenter;
};

class CDirect3DEffectOutputPin : public CDirect3DOutputPin {
 public:
  CDirect3DEffectOutputPin(CTransformFilter* filter, CDirect3DTransformSite* site, CDirect3DEffectPresenter* presenter,
                           HRESULT* phr, LPCWSTR name);
  // The picture size becomes the presenter's output size.
  HRESULT CompleteConnect(IPin* pin) override;

 private:
  CDirect3DEffectPresenter* m_presenter;
};
