// Thumbnail handlers: the picture of an item at a requested size, after the handler was initialised
// with the item (IInitializeWithStream or IInitializeWithFile, <Shell/ShObjIdl.h>).
#pragma once

#include <Shell/ShObjIdl.h>

typedef enum WTS_ALPHATYPE { WTSAT_UNKNOWN = 0, WTSAT_RGB = 1, WTSAT_ARGB = 2 } WTS_ALPHATYPE;

// {E357FCCD-A995-4576-B01F-234630154E96}
MC_INTERFACE_IID(IThumbnailProvider, 0xE357FCCD, 0xA995, 0x4576, 0xB0, 0x1F, 0x23, 0x46, 0x30, 0x15, 0x4E, 0x96);
struct IThumbnailProvider : public IUnknown {
  // cx: the longest side wanted. The caller owns the bitmap returned.
  STDMETHOD(GetThumbnail)(UINT cx, HBITMAP* phbmp, WTS_ALPHATYPE* pdwAlpha) = 0;
};
