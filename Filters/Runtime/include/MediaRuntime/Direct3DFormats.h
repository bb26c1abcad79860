// Format helpers shared by the Direct3D filters.
#pragma once

#include <Direct3D9/d3d9types.h>
#include <DirectShow/DShow.h>

// The surface format of a video type: FOURCC types give their FOURCC; RGB types go by bit count
// (16-bit BI_RGB is RGB555, 16-bit BI_BITFIELDS is RGB565). Null gives D3DFMT_UNKNOWN.
D3DFORMAT D3DFormatFromVideoInfo(const VIDEOINFOHEADER* info);
// Bits per pixel over the whole surface (12 for NV12 and YV12); 0 for an unknown format.
UINT BitsPerPixelOfFormat(D3DFORMAT format);
