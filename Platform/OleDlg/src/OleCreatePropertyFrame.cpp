/*
 * Both entry points share one path: the flat argument list is packed into OCPFIPARAMS, the
 * arguments are checked, and a frame on the stack creates its pages and runs. The frame lives only
 * for the call, so Run has to finish before the result comes back.
 */
#include <OleDlg/OleCtl.h>

#include "CPropertyFrame.h"

extern "C" HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption, ULONG cObjects,
                                          LPUNKNOWN* ppUnk, ULONG cPages, LPCLSID pPageClsID, LCID lcid, DWORD,
                                          LPVOID) {
  OCPFIPARAMS params = {};
  params.cbStructSize = sizeof(params);
  params.hWndOwner = hwndOwner;
  params.x = static_cast<int>(x);
  params.y = static_cast<int>(y);
  params.lpszCaption = lpszCaption;
  params.cObjects = cObjects;
  params.lplpUnk = ppUnk;
  params.cPages = cPages;
  params.lpPages = pPageClsID;
  params.lcid = lcid;
  return OleCreatePropertyFrameIndirect(&params);
}

extern "C" HRESULT OleCreatePropertyFrameIndirect(LPOCPFIPARAMS p) {
  if (!p) return E_POINTER;
  if (p->cbStructSize != sizeof(OCPFIPARAMS)) return E_INVALIDARG;
  if (p->cPages == 0) return E_INVALIDARG;
  // A null object array is accepted as long as cObjects is 0.
  if (!p->lpPages || (p->cObjects && !p->lplpUnk)) return E_POINTER;
  for (ULONG i = 0; i < p->cObjects; ++i) {
    if (!p->lplpUnk[i]) return E_POINTER;
  }
  CPropertyFrame frame(p->lpszCaption, p->lcid);
  HRESULT hr = frame.CreatePages(p->cPages, p->lpPages, p->cObjects, p->lplpUnk);
  // Without usable pages the creation error goes back and no window appears.
  if (FAILED(hr)) return hr;
  return frame.Run(p->hWndOwner, p->x, p->y);
}
